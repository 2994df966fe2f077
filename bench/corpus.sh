#!/usr/bin/env bash
# bench/corpus.sh DIR: makes a deterministic mixed corpus of a few hundred small
# files in DIR (created, must be empty or absent) for bench/extract.sh: tagged
# audio with covers, photos with EXIF and GPS, PDFs, office documents, plain
# text, PO catalogues and videos. The same script on the same Debian gives the
# same files (fixed seeds, fixed dates, bit-exact encoders, no time stamps).
# Needs ffmpeg, exiftool (libimage-exiftool-perl), ghostscript, gettext and zip.
set -euo pipefail
dir=${1:?usage: bench/corpus.sh DIR}
mkdir -p "$dir"
if [ -n "$(ls -A "$dir")" ]; then
    echo "corpus.sh: $dir is not empty" >&2
    exit 1
fi
dir=$(cd "$dir" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH=1609459200

# Counts per kind; the total is about 400 files.
AUDIO=${AUDIO:-120} PHOTOS=${PHOTOS:-90} PDFS=${PDFS:-30} OFFICE=${OFFICE:-30}
TEXTS=${TEXTS:-60} POS=${POS:-30} VIDEOS=${VIDEOS:-30}

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
artists=("Ann Example" "Bob Sample" "Cora Composer" "Dee Drummer" "Eve Echo" "Fay Fiddler" "Gus Guitar")
genres=(Electronic Ambient Jazz Folk Rock Classical Pop)
words=(alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa)

# A covers set: small JPEG and PNG pictures of a few colours.
mkdir -p "$dir/audio" "$dir/photos" "$dir/documents" "$dir/office" "$dir/text" "$dir/po" "$dir/video"
colours=(red green blue orange purple)
for c in "${colours[@]}"; do
    ff -f lavfi -i "color=c=$c:size=64x64" -frames:v 1 "${exact[@]}" "$work/cover-$c.jpg"
    ff -f lavfi -i "color=c=$c:size=32x32" -frames:v 1 "${exact[@]}" "$work/cover-$c.png"
done

make_audio() {
    local formats=(mp3 flac m4a ogg opus wav)
    local i name format artist genre cover
    for ((i = 0; i < AUDIO; i++)); do
        format=${formats[i % ${#formats[@]}]}
        artist=${artists[i % ${#artists[@]}]}
        genre=${genres[i % ${#genres[@]}]}
        cover=$work/cover-${colours[i % ${#colours[@]}]}.jpg
        name=$(printf '%s/audio/track%03d.%s' "$dir" "$i" "$format")
        local tags=(-metadata title="Track $i" -metadata artist="$artist" -metadata album="Album $((i / 10))"
                    -metadata genre="$genre" -metadata date=$((1990 + i % 30)) -metadata track=$((i % 12 + 1))
                    -metadata comment="Corpus file $i")
        local tone=(-f lavfi -i "sine=frequency=$((220 + i * 7)):sample_rate=8000:duration=1")
        case $format in
        mp3) ff "${tone[@]}" -i "$cover" -map 0 -map 1 -c:a libmp3lame -b:a 16k -c:v copy -id3v2_version 3 \
                 -metadata:s:v comment="Cover (front)" "${tags[@]}" "${exact[@]}" "$name" ;;
        flac) ff "${tone[@]}" -i "$cover" -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic \
                 "${tags[@]}" "${exact[@]}" "$name" ;;
        m4a) ff "${tone[@]}" -i "$cover" -map 0 -map 1 -c:a aac -b:a 16k -c:v copy -disposition:v attached_pic \
                 "${tags[@]}" "${exact[@]}" "$name" ;;
        ogg) ff "${tone[@]}" -c:a libvorbis -q:a 0 "${tags[@]}" "${exact[@]}" "$name" ;;
        opus) ff "${tone[@]}" -c:a libopus -b:a 8k "${tags[@]}" "${exact[@]}" "$name" ;;
        wav) ff "${tone[@]}" -c:a pcm_s16le "${tags[@]}" "${exact[@]}" "$name" ;;
        esac
    done
}

# Photos: JPEG from ffmpeg's test patterns, then EXIF and GPS from exiftool in one
# run (an argument file with -execute per photo).
make_photos() {
    local i name args=$work/exif.args
    : > "$args"
    for ((i = 0; i < PHOTOS; i++)); do
        name=$(printf '%s/photos/photo%03d.jpg' "$dir" "$i")
        ff -f lavfi -i "testsrc=size=$((160 + i % 5 * 16))x120:rate=1" -frames:v 1 -q:v 8 "${exact[@]}" "$name"
        cat >> "$args" <<EOF
-overwrite_original
-Make=Velmora Camera Works
-Model=VC-$((i % 4 + 1))
-DateTimeOriginal=20$((10 + i % 10)):0$((i % 9 + 1)):1$((i % 9)) 1$((i % 10)):2$((i % 6)):3$((i % 6))
-ExposureTime=1/$((60 * (i % 8 + 1)))
-FNumber=$((2 + i % 6)).8
-ISO=$((100 * (i % 8 + 1)))
-FocalLength=$((18 + i % 40))
-Orientation#=$((i % 8 + 1))
-GPSLatitude=$((40 + i % 20)).$((i * 37 % 1000))
-GPSLatitudeRef=N
-GPSLongitude=$((i % 30)).$((i * 53 % 1000))
-GPSLongitudeRef=E
-GPSAltitude=$((100 + i))
-ImageDescription=Corpus photo $i
-Artist=${artists[i % ${#artists[@]}]}
$name
-execute
EOF
    done
    exiftool -q -@ "$args" > /dev/null
}

# PDFs: a page or two of PostScript text with document information, through ghostscript.
make_pdfs() {
    local i ps
    for ((i = 0; i < PDFS; i++)); do
        ps=$work/doc.ps
        {
            echo "%!PS"
            echo "[ /Title (Corpus document $i) /Author (${artists[i % ${#artists[@]}]}) /Subject (Benchmarks)"
            echo "  /Keywords (${words[i % 16]}, ${words[(i + 3) % 16]}) /Creator (corpus.sh) /DOCINFO pdfmark"
            echo "/Helvetica findfont 12 scalefont setfont"
            local page line
            for ((page = 0; page <= i % 2; page++)); do
                for ((line = 0; line < 20; line++)); do
                    echo "72 $((720 - line * 14)) moveto (Page $page line $line: ${words[(i + line) % 16]} ${words[(line * 3) % 16]}) show"
                done
                echo "showpage"
            done
        } > "$ps"
        # The document ID hashes the output name: write a fixed name, then move it.
        (cd "$work" && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile=out.pdf doc.ps)
        mv "$work/out.pdf" "$(printf '%s/documents/doc%03d.pdf' "$dir" "$i")"
    done
}

# Office documents as hand-written zipped XML: OpenDocument text and Office Open XML
# word-processing files with core properties, zipped with fixed dates and no extras.
zip_tree() { # zip_tree OUTPUT DIR FIRST...: FIRST entries stored first and uncompressed
    local out=$1 tree=$2
    shift 2
    (cd "$tree" && find . -exec touch -d @1609459200 {} + && zip -q -X -nw -0 "$out" "$@" &&
        find . -type f -printf '%P\n' | grep -vxF "$1" | sort | zip -q -X -nw -D "$out" -@)
}

make_office() {
    local i tree
    for ((i = 0; i < OFFICE; i++)); do
        tree=$work/office$i
        mkdir -p "$tree"
        local title="Office file $i" author=${artists[i % ${#artists[@]}]} body="${words[i % 16]} ${words[(i + 5) % 16]} text of office file $i."
        if ((i % 2 == 0)); then
            mkdir -p "$tree/META-INF"
            printf 'application/vnd.oasis.opendocument.text' > "$tree/mimetype"
            cat > "$tree/META-INF/manifest.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
EOF
            cat > "$tree/meta.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.2">
 <office:meta><dc:title>$title</dc:title><dc:creator>$author</dc:creator><meta:keyword>${words[i % 16]}</meta:keyword>
 <meta:creation-date>2020-0$((i % 9 + 1))-11T10:00:00</meta:creation-date><meta:document-statistic meta:page-count="1" meta:word-count="8"/></office:meta>
</office:document-meta>
EOF
            cat > "$tree/content.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
 <office:body><office:text><text:p>$body</text:p></office:text></office:body>
</office:document-content>
EOF
            zip_tree "$(printf '%s/office/letter%03d.odt' "$dir" "$i")" "$tree" mimetype
        else
            mkdir -p "$tree/_rels" "$tree/docProps" "$tree/word"
            cat > "$tree/[Content_Types].xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>
EOF
            cat > "$tree/_rels/.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>
EOF
            cat > "$tree/docProps/core.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>$title</dc:title><dc:creator>$author</dc:creator><cp:keywords>${words[i % 16]}</cp:keywords><dcterms:created xsi:type="dcterms:W3CDTF">2020-0$((i % 9 + 1))-11T10:00:00Z</dcterms:created></cp:coreProperties>
EOF
            cat > "$tree/word/document.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>$body</w:t></w:r></w:p></w:body></w:document>
EOF
            zip_tree "$(printf '%s/office/report%03d.docx' "$dir" "$i")" "$tree" "[Content_Types].xml"
        fi
    done
}

make_texts() {
    local i n name extensions=(txt md c html csv)
    for ((i = 0; i < TEXTS; i++)); do
        name=$(printf '%s/text/note%03d.%s' "$dir" "$i" "${extensions[i % 5]}")
        for ((n = 0; n < 20 + i % 40; n++)); do
            echo "${words[(i + n) % 16]} ${words[(i * n) % 16]} ${words[(n * 7) % 16]} line $n of note $i"
        done > "$name"
    done
}

make_pos() {
    local i n name
    for ((i = 0; i < POS; i++)); do
        name=$(printf '%s/po/lang%03d.po' "$dir" "$i")
        {
            cat <<EOF
# Corpus catalogue $i.
msgid ""
msgstr ""
"Project-Id-Version: corpus $i\n"
"POT-Creation-Date: 2020-01-01 00:00+0000\n"
"PO-Revision-Date: 2020-02-0$((i % 9 + 1)) 00:00+0000\n"
"Last-Translator: ${artists[i % ${#artists[@]}]} <translator$i@example.org>\n"
"Language-Team: Team $i\n"
"Language: x$i\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"

EOF
            for ((n = 0; n < 10 + i % 20; n++)); do
                printf '#: src/file%d.cpp:%d\nmsgid "%s %d"\nmsgstr "%s %d"\n\n' "$n" "$n" "${words[n % 16]}" "$n" "${words[(n + i) % 16]}" "$n"
            done
        } > "$name"
        msgfmt --check -o /dev/null "$name"
    done
}

make_videos() {
    local formats=(mp4 mkv webm avi mov) i format name
    for ((i = 0; i < VIDEOS; i++)); do
        format=${formats[i % ${#formats[@]}]}
        name=$(printf '%s/video/clip%03d.%s' "$dir" "$i" "$format")
        local src=(-f lavfi -i "testsrc=size=64x48:rate=25" -f lavfi -i "sine=frequency=$((300 + i)):sample_rate=8000" -t 1)
        local tags=(-metadata title="Clip $i" -metadata artist="${artists[i % ${#artists[@]}]}" -metadata date=$((2000 + i))
                    -metadata comment="Corpus clip $i")
        case $format in
        mp4 | mov) ff "${src[@]}" -c:v libx264 -preset ultrafast -b:v 20k -pix_fmt yuv420p -c:a aac -b:a 16k \
                       "${tags[@]}" -metadata creation_time=2021-03-0$((i % 9 + 1))T05:06:07Z "${exact[@]}" "$name" ;;
        mkv) ff "${src[@]}" -c:v mpeg4 -b:v 20k -c:a libvorbis -q:a 0 "${tags[@]}" "${exact[@]}" "$name" ;;
        webm) ff "${src[@]}" -c:v libvpx -b:v 20k -deadline realtime -c:a libopus -b:a 8k "${tags[@]}" "${exact[@]}" "$name" ;;
        avi) ff "${src[@]}" -c:v mpeg4 -b:v 20k -c:a pcm_u8 "${tags[@]}" "${exact[@]}" "$name" ;;
        esac
    done
}

make_audio
make_photos
make_pdfs
make_office
make_texts
make_pos
make_videos
echo "$(find "$dir" -type f | wc -l) files, $(du -sh "$dir" | cut -f1) in $dir"
