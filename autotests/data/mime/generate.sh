#!/usr/bin/env bash
# Short audio files whose content alone names their type.
set -euo pipefail
rm -f tone.flac tone.ts README.md note.tex storage.ole
sox -n -r 8000 -c 1 tone.flac synth 0.05 sine 440
ffmpeg -loglevel error -f lavfi -i "sine=d=0.02:sample_rate=8000" -c:a mp2 -b:a 32k -f mpegts tone.ts

# Files whose weak content rules disagree with their names: a Markdown README
# opening with a pandoc title block and a LaTeX file opening with a comment (both
# "%", which reads as MATLAB), and an OpenDocument text template (whose "mimetype"
# member starts with that of a text document).
printf '%% Velmora\n%% The tests\n\n# Velmora\n\nA *Markdown* README.\n' > README.md
printf '%% A LaTeX note\n\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n' > note.tex
work=$(mktemp -d)
mkdir -p "$work/META-INF"
printf 'application/vnd.oasis.opendocument.text-template' > "$work/mimetype"
cat > "$work/META-INF/manifest.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text-template"/>
</manifest:manifest>
EOF
find "$work" -exec touch -d '2024-01-01 00:00:00 UTC' {} +
rm -f template.ott
(cd "$work" && zip -q -X -0 "$OLDPWD/template.ott" mimetype && zip -q -X -9 "$OLDPWD/template.ott" META-INF/manifest.xml)
rm -rf "$work"

# An OLE2 compound file, the container of Office 97-2003 documents, holding one
# "Workbook" stream and nothing else that names a format: its content reads as
# OLE2 storage only. Written through libgsf.
work=$(mktemp -d)
cat > "$work/mkole.c" <<'C'
#include <gsf/gsf.h>

int main(int argc, char **argv)
{
    GError *error = NULL;
    gsf_init();
    GsfOutput *file = argc == 3 ? gsf_output_stdio_new(argv[1], &error) : NULL;
    if (!file)
        return 1;
    GsfOutfile *storage = gsf_outfile_msole_new(file);
    GsfOutput *stream = gsf_outfile_new_child(storage, argv[2], FALSE);
    gsf_output_puts(stream, "Velmora");
    gsf_output_close(stream);
    g_object_unref(stream);
    gsf_output_close(GSF_OUTPUT(storage));
    g_object_unref(storage);
    g_object_unref(file);
    return 0;
}
C
cc -o "$work/mkole" "$work/mkole.c" $(pkg-config --cflags --libs libgsf-1)
"$work/mkole" storage.ole Workbook
rm -rf "$work"
