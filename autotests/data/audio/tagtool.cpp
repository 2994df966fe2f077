// Adds tag values that Debian's command-line taggers cannot write (ID3v2 lyrics,
// musician credits, popularimeter, an ID3v2.3 involved-people list). Built and run
// by generate.sh only; --v3 saves ID3v2.3, where TagLib writes the --ipls pairs as IPLS.
// A FILE.tta (TrueAudio) gets its ID3v2 tag the same way, saved as ID3v2.4.
//   tagtool FILE.mp3|FILE.tta [KEY=VALUE]... [--popm=N] [--ipls=ROLE:NAME]... [--v3]
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Applies the arguments to @p tag; false on a malformed one.
static bool applyArguments(TagLib::ID3v2::Tag *tag, int argc, char **argv, TagLib::ID3v2::Version &version)
{
    TagLib::PropertyMap map = tag->properties();
    TagLib::StringList people;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--popm=", 7) == 0) {
            auto *frame = new TagLib::ID3v2::PopularimeterFrame;
            frame->setEmail("fixture@example.org");
            frame->setRating(std::atoi(argv[i] + 7));
            tag->addFrame(frame);
            continue;
        }
        if (std::strcmp(argv[i], "--v3") == 0) {
            version = TagLib::ID3v2::v3;
            continue;
        }
        if (std::strncmp(argv[i], "--ipls=", 7) == 0) {
            const std::string pair(argv[i] + 7);
            const auto colon = pair.find(':');
            people.append(TagLib::String(pair.substr(0, colon), TagLib::String::UTF8));
            people.append(TagLib::String(pair.substr(colon + 1), TagLib::String::UTF8));
            continue;
        }
        const std::string arg(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return false;
        map[TagLib::String(arg.substr(0, eq), TagLib::String::UTF8)]
            .append(TagLib::String(arg.substr(eq + 1), TagLib::String::UTF8));
    }
    tag->setProperties(map);
    if (!people.isEmpty()) {
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TIPL", TagLib::String::Latin1);
        frame->setText(people);
        tag->addFrame(frame);
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tagtool FILE.mp3|FILE.tta [KEY=VALUE]... [--popm=N] [--ipls=ROLE:NAME]... [--v3]\n");
        return 2;
    }
    auto version = TagLib::ID3v2::v4;
    const std::string path(argv[1]);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tta") == 0) {
        TagLib::TrueAudio::File file(argv[1]);
        if (!file.isValid())
            return 1;
        if (!applyArguments(file.ID3v2Tag(true), argc, argv, version))
            return 2;
        return file.save() ? 0 : 1;
    }
    TagLib::MPEG::File file(argv[1]);
    if (!file.isValid())
        return 1;
    if (!applyArguments(file.ID3v2Tag(true), argc, argv, version))
        return 2;
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version) ? 0 : 1;
}
