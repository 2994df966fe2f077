#!/usr/bin/env bash
# check-catalogues-selftest.sh SOURCE_DIR: runs check-catalogues.sh on copies of
# the sources (outside git, so extraction takes every source file), unchanged and
# with one kind of drift each, and expects it to pass only on the unchanged copy.
set -euo pipefail
top=$(cd "${1:?usage: $0 SOURCE_DIR}" && pwd)
check="$(cd "$(dirname "$0")" && pwd)/check-catalogues.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# fresh_copy NAME: a copy of what the check reads, in $work/NAME.
fresh_copy() {
    mkdir "$work/$1"
    cp -r "$top/src" "$top/tools" "$top/python" "$top/scripts" "$top/po" "$work/$1/"
    echo "$work/$1"
}

# expect CASE WANTED-RESULT WANTED-TEXT COPY
expect() {
    local output result=0
    output=$("$check" "$4" 2>&1) || result=$?
    if { [ "$2" = pass ] && [ $result -ne 0 ]; } || { [ "$2" = fail ] && [ $result -eq 0 ]; } ||
        ! grep -qF -- "$3" <<<"$output"; then
        echo "FAIL: $1: wanted $2 with \"$3\", got exit $result:"
        sed 's/^/    /' <<<"$output"
        status=1
    else
        echo "ok: $1"
    fi
}

copy=$(fresh_copy unchanged)
expect "unchanged sources and catalogues" pass "po/de.po:" "$copy"

copy=$(fresh_copy new-message)
cat >"$copy/src/common/drift.cpp" <<'CPP'
#include "pluginsupport/translation_p.h"
QString driftLabel() { return Velmora::i18nc("@label", "A label nobody extracted").toString(); }
CPP
expect "a message of the sources that the template lacks" fail "po/velmora5.pot lacks messages of the sources" "$copy"

copy=$(fresh_copy other-context)
sed -i 's/"@label translation author"/"@label last translator"/' "$copy/src/vocabulary/propertytable.cpp"
grep -q '"@label last translator"' "$copy/src/vocabulary/propertytable.cpp"
expect "a message whose context changed in the sources" fail "po/velmora5.pot has messages the sources no longer have" "$copy"

copy=$(fresh_copy untranslated)
msgfilter --keep-header -i "$top/po/fr.po" -o "$copy/po/fr.po" sed 's/^Dernier traducteur$//'
expect "an untranslated catalogue message" fail "po/fr.po lacks translations of template messages" "$copy"

copy=$(fresh_copy fuzzy)
sed -i '/^msgctxt "@label translation author"$/i #, fuzzy' "$copy/po/de.po"
expect "a fuzzy catalogue message" fail "po/de.po lacks translations of template messages" "$copy"

copy=$(fresh_copy missing-entry)
msggrep --invert-match -K -e '^Folder$' "$top/po/de.po" -o "$copy/po/de.po"
expect "a template message missing from a catalogue" fail "po/de.po lacks translations of template messages" "$copy"

# French typography: each copy loses one non-breaking space (or its colon's space).
french_case() {
    copy=$(fresh_copy "$1")
    sed -i "$3" "$copy/po/fr.po"
    ! cmp -s "$top/po/fr.po" "$copy/po/fr.po" || { echo "FAIL: $2: the edit changed nothing"; status=1; return; }
    expect "$2" fail "po/fr.po: French typography wants a non-breaking space" "$copy"
}
french_case colon-space "a plain space before a colon" 's/^msgstr "Commandes\xc2\xa0:"$/msgstr "Commandes :"/'
french_case colon-none "a colon with no space before it" 's/^msgstr "Commandes\xc2\xa0:"$/msgstr "Commandes:"/'
french_case semicolon "a plain space before a semicolon" 's/incorrect\xe2\x80\xaf;/incorrect ;/'
french_case guillemet "a plain space inside guillemets" 's/inconnu \xc2\xab\xc2\xa0%1/inconnu \xc2\xab %1/'
french_case unit "a plain space between a number and its unit" 's/^msgstr "%1\xc2\xa0mm"$/msgstr "%1 mm"/'

exit $status
