// An external extractor: reads the request to its end and answers with fixed values.
#include <cstdio>

int main()
{
    while (std::getchar() != EOF) {
    }
    std::fputs("{\"status\": \"OK\", \"properties\": {\"author\": \"from the helper\", "
               "\"typeInfo\": \"Text\", \"text\": \"helper text\"}}\n",
               stdout);
    return 0;
}
