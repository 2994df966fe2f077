#!/usr/bin/env bash
# Makes the hostile flat OpenDocument fixtures: small files built to cost far more
# than their size (an entity referenced a thousand times, paragraphs nested past
# the reader's depth limit, runs of repeated spaces). They seed the office fuzz
# target too, so that mutations start from these shapes.
set -euo pipefail
cd "$(dirname "$0")"

NS='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
MIME='office:mimetype="application/vnd.oasis.opendocument.text"'

repeat() { # COUNT TEXT
    local i
    for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}

# An entity of 4000 characters, referenced 1000 times in the title and in the body.
{
    printf '<?xml version="1.0"?>\n<!DOCTYPE office:document [<!ENTITY a "%s">]>\n' "$(repeat 4000 a)"
    printf '<office:document %s %s><office:meta><dc:title>' "$NS" "$MIME"
    repeat 1000 '&a;'
    printf '</dc:title></office:meta><office:body><office:text><text:p>'
    repeat 1000 '&a;'
    printf '</text:p></office:text></office:body></office:document>\n'
} > entity.fodt

# 520 paragraphs, each inside the one before and each with a run of 1000 spaces:
# deeper than the reader follows.
{
    printf '<?xml version="1.0"?>\n<office:document %s %s><office:body><office:text>' "$NS" "$MIME"
    printf '<text:p>Outside</text:p>'
    repeat 520 "<text:p>x<text:s text:c=\"1000\"/>"
    repeat 520 "</text:p>"
    printf '</office:text></office:body></office:document>\n'
} > nested.fodt

# One paragraph of 300 runs of 1000 spaces between two words.
{
    printf '<?xml version="1.0"?>\n<office:document %s %s><office:body><office:text><text:p>Start' "$NS" "$MIME"
    repeat 300 '<text:s text:c="1000"/>'
    printf 'end</text:p></office:text></office:body></office:document>\n'
} > spaces.fodt
