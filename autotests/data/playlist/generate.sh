#!/usr/bin/env bash
# Writes the playlist fixtures by hand, as players save them: an extended M3U
# in UTF-8 with a playlist name, a plain M3U in Latin-1 (iconv), a PLS whose
# numbers and lines disagree in order, and an XSPF checked with xmllint.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.m3u ./*.m3u8 ./*.pls ./*.xspf

cat > road.m3u8 <<'LIST'
#EXTM3U
#PLAYLIST:Road trip
#EXTINF:215,Ana Lúcia - Estrada
music/estrada.flac
#EXTINF:-1,Radio Norte
http://radio.example.org/stream
music/untitled.ogg
LIST

printf '# saved by an old player\nmúsica/canção.mp3\nmúsica/fado.mp3\n' | iconv -f UTF-8 -t LATIN1 > latin1.m3u

cat > radio.pls <<'LIST'
[playlist]
NumberOfEntries=2
File2=http://jazz.example.org/live
Title2=Jazz live
File1=/home/user/morning.mp3
Title1=Morning
Length1=180
Version=2
LIST

cat > party.xspf <<'LIST'
<?xml version="1.0" encoding="UTF-8"?>
<playlist version="1" xmlns="http://xspf.org/ns/0/">
  <title>Garden party</title>
  <creator>Mara</creator>
  <trackList>
    <track>
      <location>file:///music/sunny.flac</location>
      <title>Sunny afternoon</title>
      <creator>The Lawns</creator>
    </track>
    <track>
      <location>file:///music/rain.ogg</location>
    </track>
  </trackList>
</playlist>
LIST
xmllint --noout party.xspf
