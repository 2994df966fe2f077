#!/usr/bin/env bash
# Kills the tool at random moments, again and again, while it writes into a large
# audio file, and checks after every kill that the file is either as it was before
# that run or completely written, with its extended attributes and mode: never
# changed but broken. MODE "title" retitles the file ("velmora write"), "cover"
# replaces its 8 MiB cover picture ("velmora cover set").
#
#   killloop.sh VELMORA AUDIO_FIXTURE COVER_FIXTURE [KILLS [MODE]]
set -euo pipefail

tool=$1
fixture=$2
cover=$3
kills=${4:-200}
mode=${5:-title}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/large.${fixture##*.}"
cp "$fixture" "$file"
chmod 0640 "$file"

# Large through an 8 MiB picture, so that every write copies and moves megabytes.
for version in A B; do
    { cat "$cover"; head -c $((8 * 1024 * 1024)) /dev/urandom; } >"$work/picture-$version.jpg"
done
"$tool" cover set "$file" "$work/picture-A.jpg"
attributes=0
if setfattr -n user.xdg.tags -v kept,through,kills "$file" 2>/dev/null; then
    attributes=1
fi

# Sets "command" to the tool's arguments that turn the file into version $1 (A or B).
change() {
    if [ "$mode" = cover ]; then
        command=(cover set "$file" "$work/picture-$1.jpg")
    else
        command=(write "$file" "title=Run $1")
    fi
}

retitle() {
    change "$1"
    "$tool" "${command[@]}" >/dev/null
}

# Versions of one size: after one round the two are byte for byte stable.
now() { date +%s%N; }
retitle A
retitle B
start=$(now)
retitle A
duration=$(( ($(now) - start) / 1000 ))
cp "$file" "$work/A"
retitle B
cp "$file" "$work/B"
retitle A
cmp -s "$file" "$work/A" || { echo "rewriting the same title does not give the same bytes" >&2; exit 1; }
current=A

# Kills land anywhere from the start of the process to a little after its end.
window=$(( duration * 13 / 10 + 1000 ))
completed=0
for ((i = 1; i <= kills; i++)); do
    target=B
    [ "$current" = B ] && target=A
    # The tool itself in the background, not a subshell: the kill must reach it.
    change "$target"
    "$tool" "${command[@]}" >/dev/null 2>&1 &
    pid=$!
    delay=$(( (RANDOM * 32768 + RANDOM) % window ))
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if cmp -s "$file" "$work/$target"; then
        current=$target
        completed=$((completed + 1))
    elif ! cmp -s "$file" "$work/$current"; then
        cp "$file" "$work/broken"
        echo "kill $i after ${delay} us left a changed but incomplete file" >&2
        exit 1
    fi
    if [ "$attributes" = 1 ] && [ "$(getfattr --only-values -n user.xdg.tags "$file" 2>/dev/null)" != kept,through,kills ]; then
        echo "kill $i after ${delay} us lost the file's extended attributes" >&2
        exit 1
    fi
    if [ "$(stat -c %a "$file")" != 640 ]; then
        echo "kill $i after ${delay} us changed the file's permissions" >&2
        exit 1
    fi
done
# A killed run cannot remove its unfinished copy; once it is a few seconds old, the
# next write into the file does.
sleep 6
target=B
[ "$current" = B ] && target=A
retitle "$target"
cmp -s "$file" "$work/$target" || { echo "the last, uninterrupted write did not complete" >&2; exit 1; }
left=$(find "$work" -maxdepth 1 -name '.velmora-*' | wc -l)
if [ "$left" -ne 0 ]; then
    echo "$left unfinished copies stayed beside the file" >&2
    exit 1
fi
echo "$kills kills, $completed writes completed, $((kills - completed)) left the file as it was"
