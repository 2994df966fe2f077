#!/usr/bin/env bash
# RTF written by hand as word processors write it: tables of fonts, colours and
# styles, an \info group, text in \'hh bytes of the ANSI code page and in \uN
# escapes with their fallbacks; the Cyrillic one converted with iconv.
set -euo pipefail
rm -f ./*.rtf
cat > letter.rtf <<'EOF'
{\rtf1\ansi\ansicpg1252\deff0\uc1
{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1\fswiss\fcharset0 Arial;}}
{\colortbl;\red255\green0\blue0;}
{\stylesheet{\s0 Normal;}{\s1 heading 1;}}
{\*\generator Velmora Writer 2.1;}
{\info{\title Gr\'fc\'dfe aus K\'f6ln}{\subject Reisen}{\author J\u246\'f6rg M\'fcller}{\operator Jemand}
{\keywords Reise, K\'f6ln}{\doccomm Ein Entwurf}{\*\company Nordlicht GmbH}
{\creatim\yr2024\mo3\dy10\hr14\min15\sec30}{\revtim\yr2025\mo1\dy2\hr3\min4}
\nofpages2\nofwords42\nofchars250}
{\header\pard Kopfzeile\par}
\pard\plain\s1\f1 Erster Absatz mit \b fett\b0  und\tab Tab.\par
\pard Preis: 5\u8364\'80 \endash  {\field{\*\fldinst HYPERLINK "http://example.org"}{\fldrslt Link}}\par
{\*\bkmkstart mark}{\*\unknowndestination nicht sichtbar}Letzte Zeile \{mit Klammern\}\line und Umbruch.\par
{\pict\pngblip 89504e470d0a1a0a}
}
EOF
printf '{\\rtf1\\ansi\\ansicpg1251{\\info{\\title Привет}}\\pard Добрый день\\par}\n' \
    | iconv -f UTF-8 -t CP1251 | perl -pe 's/([\x80-\xff])/sprintf("\\\x27%02x", ord $1)/ge' > cyrillic.rtf
