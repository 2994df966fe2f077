#!/usr/bin/env bash
# scripts/run builds only when a source changed: build_when_changed from
# scripts/common.sh, on a small tree of its own with the build itself stubbed.
# Usage: buildwhenchanged-test.sh SOURCE_DIR
set -euo pipefail
source "$1/scripts/common.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
top=$tree
mkdir -p "$tree/src" "$tree/build/stage/bin"
echo 'int x;' >"$tree/src/a.cpp"
builds=0
outcome=0
# What the real function does, as far as the decision needs: the install in place.
configure_and_build() {
    builds=$((builds + 1))
    touch "$1/stage/bin/velmora"
    chmod +x "$1/stage/bin/velmora"
    return "$outcome"
}
# Changes are made now; after each run that built, everything but the stamp is
# dated back, as if the run had been long ago (a failed build keeps its changes new).
changed() { touch "$1"; }
expect_builds() {
    local want=$1 what=$2
    build_when_changed "$tree/build" || true
    [ "$builds" -eq "$want" ] || fail "$what: $builds builds, $want expected"
    [ "$outcome" -ne 0 ] || find "$tree" ! -name .built-stamp -exec touch -h -d @1000000000 {} +
}

expect_builds 1 "the first run"
expect_builds 1 "a run with nothing changed"
changed "$tree/src/a.cpp"
expect_builds 2 "a changed source"
expect_builds 2 "the run after it"
changed "$tree/build/output.o"
expect_builds 2 "a change in the build directory"
echo 'int y;' >"$tree/src/b.cpp"
expect_builds 3 "an added source"
rm "$tree/build/stage/bin/velmora"
expect_builds 4 "a removed install"
changed "$tree/src/a.cpp"
outcome=1
expect_builds 5 "a failing build"
outcome=0
expect_builds 6 "the run after a failed build"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
