// Adds tag values that Debian's command-line taggers cannot write (ID3v2 lyrics,
// musician credits, popularimeter). Built and run by generate.sh only.
//   tagtool FILE.mp3 [KEY=VALUE]... [--popm=N]
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tagtool FILE.mp3 [KEY=VALUE]... [--popm=N]\n");
        return 2;
    }
    TagLib::MPEG::File file(argv[1]);
    if (!file.isValid())
        return 1;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    TagLib::PropertyMap map = tag->properties();
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--popm=", 7) == 0) {
            auto *frame = new TagLib::ID3v2::PopularimeterFrame;
            frame->setEmail("fixture@example.org");
            frame->setRating(std::atoi(argv[i] + 7));
            tag->addFrame(frame);
            continue;
        }
        const std::string arg(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        map[TagLib::String(arg.substr(0, eq), TagLib::String::UTF8)]
            .append(TagLib::String(arg.substr(eq + 1), TagLib::String::UTF8));
    }
    tag->setProperties(map);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4) ? 0 : 1;
}
