// The floor of any extractor: opens every file named on the command line, or
// listed one per line on standard input with "-", and reads its first 64 KiB.
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
char buffer[64 * 1024];

long long readHead(const char *path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const ssize_t count = read(fd, buffer, sizeof buffer);
    close(fd);
    return count > 0 ? count : 0;
}
}

int main(int argc, char **argv)
{
    long long total = 0;
    if (argc == 2 && std::string(argv[1]) == "-") {
        std::string line;
        while (std::getline(std::cin, line)) {
            total += readHead(line.c_str());
        }
    } else {
        for (int i = 1; i < argc; ++i) {
            total += readHead(argv[i]);
        }
    }
    std::printf("%lld\n", total);
    return 0;
}
