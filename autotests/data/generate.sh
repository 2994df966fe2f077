#!/usr/bin/env bash
# Regenerates every committed test fixture. Each format's folder has a
# generate.sh recording the commands (Debian's ffmpeg, sox, ImageMagick,
# exiftool, gettext, LibreOffice...) that made its files. CI never runs this:
# the fixtures are committed.
set -euo pipefail
cd "$(dirname "$0")"
for script in */generate.sh; do
    echo "== $script"
    (cd "$(dirname "$script")" && bash ./generate.sh)
done
