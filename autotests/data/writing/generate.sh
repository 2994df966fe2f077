#!/usr/bin/env bash
# A short MPEG audio file, for MIME type detection from the name and the content.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 0.2 \
    -c:a libmp3lame -b:a 8k -map_metadata -1 -fflags +bitexact -write_xing 0 silence.mp3
