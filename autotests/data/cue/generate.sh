#!/bin/sh
# Writes the cue sheet fixtures: cue sheets are text, written here as the
# burning and ripping tools write them, in UTF-8, Latin-1 and UTF-16.
set -e
cd "$(dirname "$0")"

cat >album.cue <<'CUE'
REM GENRE "Folk"
REM DATE 2019
PERFORMER "The Harbour Band"
SONGWRITER "Ada Quill"
TITLE "Songs of the Tide"
FILE "songs.flac" WAVE
  TRACK 01 AUDIO
    TITLE "Low Water"
    PERFORMER "The Harbour Band"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Flood"
    PERFORMER "Ben Tern"
    INDEX 00 03:10:00
    INDEX 01 03:12:00
  TRACK 03 AUDIO
    TITLE "Slack Tide"
    INDEX 01 07:45:30
CUE

# Latin-1, as older rippers write it, with CRLF line ends.
printf 'PERFORMER "Chor\344le M\374ller"\r\nTITLE "Caf\351 Lieder"\r\nFILE "lieder.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE "\311t\351"\r\n    INDEX 01 00:00:00\r\n' >latin1.cue

# UTF-16 with a byte-order mark (iconv writes one).
printf 'TITLE "Nocturnes \342\200\224 Live"\nFILE "live.wav" WAVE\n  TRACK 01 AUDIO\n    TITLE "Opening"\n    INDEX 01 00:00:00\n' |
    iconv -f UTF-8 -t UTF-16 >utf16.cue

# A sheet without any text: only files and tracks.
printf 'FILE "bare.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >bare.cue

# Text and bytes named .cue that are no cue sheet.
printf 'Dear diary,\nthis is not a cue sheet at all.\n' >noise.cue
printf 'TITLE "x"\n\000\001\002FILE' >binary.cue
