#!/usr/bin/env bash
# Writes the desktop entry fixtures by hand and checks them with
# desktop-file-validate (desktop-file-utils): an application with a German
# translation, a generic name and keywords, and a link with a name only; and an
# icon theme's index, a key file of the same form.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.desktop ./*.theme

cat > viewer.desktop <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Photo Viewer
Name[de]=Fotobetrachter
GenericName=Image Viewer
Comment=Browse and sort your pictures
Comment[de]=Bilder ansehen und ordnen
Keywords=photo;album;slideshow;
Exec=photoviewer %U
Icon=photoviewer
Categories=Graphics;Viewer;

[Desktop Action Slideshow]
Name=Start a Slideshow
Exec=photoviewer --slideshow
ENTRY

cat > manual.desktop <<'ENTRY'
[Desktop Entry]
Type=Link
Name=User manual
URL=https://example.org/manual
ENTRY

cat > index.theme <<'ENTRY'
[Icon Theme]
Name=Harbour Icons
Name[de]=Hafen-Symbole
Comment=Flat icons in the colours of the sea
Inherits=hicolor
Directories=48x48/apps

[48x48/apps]
Size=48
Context=Applications
Type=Fixed
ENTRY

if command -v desktop-file-validate >/dev/null; then
    for file in ./*.desktop; do
        desktop-file-validate "$file"
    done
fi
