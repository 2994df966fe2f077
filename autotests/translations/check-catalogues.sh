#!/usr/bin/env bash
# check-catalogues.sh SOURCE_DIR: fails when the message template and the sources
# or the shipped catalogues have drifted apart:
#  - a message of the sources that po/velmora5.pot lacks, or one the sources no
#    longer have (the template is extracted afresh exactly as
#    scripts/update-translations does, and the (msgctxt, msgid) sets compared);
#  - a template message that a po/<lang>.po lacks, leaves untranslated or fuzzy,
#    or a catalogue message that the template no longer has;
#  - a French translation that breaks French typography: a plain space (or none)
#    where a non-breaking one belongs, before ":" used as punctuation, before
#    ";", "!", "?" and "»", after "«", or between a number and its unit.
set -uo pipefail
top=$(cd "${1:?usage: $0 SOURCE_DIR}" && pwd)
template="$top/po/velmora5.pot"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# fail MESSAGE [DETAILS-FILE]
fail() {
    echo "FAIL: $1"
    [ $# -lt 2 ] || sed 's/^/    /' "$2"
    failed=1
}

if ! "$top/scripts/update-translations" --output "$work/extracted.pot"; then
    echo "FAIL: extracting the messages failed"
    exit 1
fi
# msgcmp DEF REF reports every message of REF that DEF lacks; contexts count.
msgcmp --use-untranslated "$template" "$work/extracted.pot" >"$work/out" 2>&1 ||
    fail "po/velmora5.pot lacks messages of the sources" "$work/out"
msgcmp --use-untranslated "$work/extracted.pot" "$template" >"$work/out" 2>&1 ||
    fail "po/velmora5.pot has messages the sources no longer have" "$work/out"

catalogues=("$top"/po/*.po)
[ -e "${catalogues[0]}" ] || fail "no catalogue in po/"
for po in "${catalogues[@]}"; do
    [ -e "$po" ] || continue
    name=po/$(basename "$po")
    # Without --use-fuzzy and --use-untranslated, such entries count as missing.
    msgcmp "$po" "$template" >"$work/out" 2>&1 ||
        fail "$name lacks translations of template messages" "$work/out"
    msgcmp --use-untranslated --use-fuzzy "$template" "$po" >"$work/out" 2>&1 ||
        fail "$name has messages the template no longer has" "$work/out"
    if ! msgfmt --check --statistics -o /dev/null "$po" >"$work/out" 2>&1; then
        fail "msgfmt --check rejects $name" "$work/out"
    elif grep -q -e fuzzy -e untranslated "$work/out"; then
        fail "$name: $(cat "$work/out")"
    else
        echo "$name: $(cat "$work/out")"
    fi
done

# translations PO: every msgstr of the catalogue, one per line, PO escapes kept.
translations() {
    msgcat --no-wrap --no-location "$1" | awk '
        /^msgstr/ { if (text != "") print text; text = ""; inside = 1; sub(/^msgstr(\[[0-9]+\])? /, ""); }
        /^"/ && inside { sub(/^"/, ""); sub(/"$/, ""); text = text $0; next }
        /^msgstr/ { sub(/^"/, ""); sub(/"$/, ""); text = $0; next }
        { if (text != "") print text; text = ""; inside = 0 }
        END { if (text != "") print text }'
}

# The French rules, each a Perl regular expression over one translation. A
# colon, semicolon, "!" or "?" counts as punctuation when a space or the end of
# a line follows it, so "%1:1" and "%1:%2:%3" are left alone.
french_rules=(
    ' [:;!?\x{bb}]|\x{ab} '                      # a plain space before high punctuation, inside guillemets
    '(?<!\x{a0}):(?= |$|\\n)'                    # a colon without U+00A0 before it
    '(?<!\x{202f})[;!?](?= |$|\\n)'              # a semicolon, "!" or "?" without U+202F before it
    '(?<![\x{a0}\x{202f}])\x{bb}|\x{ab}(?![\x{a0}\x{202f}])' # guillemets without their non-breaking space
    '(?:%[0-9]|[0-9]) (?:%[0-9]%[0-9]|%[0-9]/%[0-9]|mm|m|s|Hz|IL|i/s|o|k?bit|\S+/s)(?!\p{L})' # a number, a plain space, a unit
)
for po in "$top"/po/fr.po "$top"/po/fr_*.po; do
    [ -e "$po" ] || continue
    translations "$po" | tail -n +2 >"$work/translations"
    : >"$work/out"
    for rule in "${french_rules[@]}"; do
        LC_ALL=C.UTF-8 grep -P -- "$rule" "$work/translations" >>"$work/out" || true
    done
    sort -u -o "$work/out" "$work/out"
    [ ! -s "$work/out" ] ||
        fail "po/$(basename "$po"): French typography wants a non-breaking space (U+00A0, or U+202F before ;!?)" "$work/out"
done

if [ $failed -ne 0 ]; then
    echo "Run scripts/update-translations, then translate what it marks in po/*.po."
fi
exit $failed
