#!/usr/bin/env bash
# The installed manual page and bash completion, used as a user's shell would.
# Usage: installed-extras-test.sh PREFIX DATA_DIR
set -euo pipefail
prefix=$1
data=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Manual page: built from the help, with every command's section.
page="$prefix/share/man/man1/velmora.1"
if [ ! -f "$page" ]; then
    fail "no manual page at $page"
else
    for want in '.SH COMMANDS' 'velmora extract' 'velmora write' '\-\-formatted' '.SH "EXIT STATUS"' '.SH EXAMPLES' \
        '.SH "JSON OUTPUT"' '.SH VALUES' '.SH "USER METADATA"' 'user.tirel.rating' '.SH ENVIRONMENT' 'QT_LOGGING_RULES' \
        '.SH "SEE ALSO"' '2024\-05\-17T14:30:00+02:00' '\-\-files\-from'; do
        grep -qF -- "$want" "$page" || fail "manual page lacks $want"
    done
    if command -v man >/dev/null; then
        shown=$(MANPATH="$prefix/share/man" man -P cat velmora 2>/dev/null || true)
        grep -q 'velmora help COMMAND' <<<"$shown" || fail "man velmora does not show the page"
    fi
fi

# API documentation and examples, where the README says they are (when Doxygen built them).
docs="$prefix/share/doc/velmora"
if command -v doxygen >/dev/null; then
    for page in index.html namespaceVelmora_1_1Property.html namespaceVelmora_1_1Type.html vocabulary_8h.html; do
        [ -f "$docs/html/$page" ] || fail "no $page in $docs/html"
    done
    grep -q 'propertiesInTableOrder' "$docs/html/extraction_8h.html" || fail "propertiesInTableOrder() has no documentation page"
    grep -q 'strictMimeType' "$docs/html/namespaceVelmora_1_1MimeUtils.html" || fail "strictMimeType() has no documentation page"
fi
for example in writing.cpp propertiespanel.cpp; do
    [ -f "$docs/examples/$example" ] || fail "example $example is not installed"
done

# Completion: the function as bash calls it on TAB.
source "$prefix/share/bash-completion/completions/velmora"
# What the completion function offers for the words, one a line. Searched only once
# collected: printf writes each offer on its own, so in a pipe into "grep -q", which
# leaves at the first match, the offers after it would meet a closed pipe and fail
# the pipeline (pipefail) whenever grep is the quicker.
completion=_velmora
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$completion"
    printf '%s\n' "${COMPREPLY[@]}"
}
installed="$prefix/bin/velmora"
# The installed tool, as the user's shell finds it by name. Every call the completion
# makes is logged with its exit status, standard error and output, for a completion that fails.
calls=$(mktemp)
trap 'rm -f "$calls" "$calls.err" "$calls.out"' EXIT
velmora() {
    local status=0
    "$installed" "$@" 2>"$calls.err" >"$calls.out" || status=$?
    cat "$calls.out"
    cat "$calls.err" >&2
    { printf '  velmora'; printf ' %q' "$@"; echo " exited with $status, standard error:"; cat "$calls.err"
      echo "  standard output:"; cat "$calls.out"; } >>"$calls"
    return "$status"
}
tool=velmora
expect() {
    local want=$1
    shift
    : >"$calls"
    local offered
    offered=$(complete_line "$@") && grep -qxF -- "$want" <<<"$offered" ||
        fail "completing '$*' does not offer '$want'; the completion ran:
$(cat "$calls")"
}
# The check itself: an offer is found however many follow it (more than a pipe holds).
many_offers() { COMPREPLY=(wanted $(seq 100000 120000)); }
completion=many_offers
expect wanted "$tool" x
completion=_velmora

expect extract "$tool" ex
expect help "$tool" he
expect --formatted "$tool" extract --fo
expect --list "$tool" write --l
expect trackNumber "$tool" extract -p track
# What the file's writers can store, not every property.
expect title= "$tool" write "$data/audio/tagged.mp3" ti
expect trackNumber= "$tool" write "$data/audio/tagged.mp3" tr
expect photoGpsLatitude= "$tool" write "$data/image/photo.jpg" photoGps
grep -q trackNumber <<<"$(complete_line "$tool" write "$data/image/photo.jpg" tr)" && fail "a property the photo cannot store is offered"
# Picture roles, as the tool knows them.
expect back-cover "$tool" cover get "$data/audio/tagged.mp3" --role back
expect front-cover "$tool" cover set x y --role ''
expect --files-from "$tool" extract --files
expect cover "$tool" help co
expect set "$tool" cover s
grep -q title <<<"$(complete_line "$tool" extract --json -p track)" && fail "property names that do not match are offered"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
