#!/usr/bin/env bash
# bench/dask.sh DIR: times the Dask runner (python3 -m velmora.dask) over the
# corpus in DIR (see bench/corpus.sh), given FOLD times (default 10), on a
# LocalCluster of one and of two worker processes, beside the tool on one and two
# threads (velmora extract --json -r -j N) over the same paths, alternating round
# by round (ROUNDS, default 3; the median counts). Each run of the runner includes
# starting and stopping its cluster; the row "cluster start" is a run over one
# file. Checks first that the runner prints the tool's lines, byte for byte.
# VELMORA names the tool, PYTHONPATH must find the module (default: the staged
# build/stage/bin/velmora and build/stage/lib/python3/dist-packages).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:?usage: bench/dask.sh DIR}" && pwd)
velmora=${VELMORA:-$top/build/stage/bin/velmora}
export PYTHONPATH=${PYTHONPATH:-$top/build/stage/lib/python3/dist-packages}
rounds=${ROUNDS:-3}
fold=${FOLD:-10}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dirs=()
for ((i = 0; i < fold; i++)); do dirs+=("$dir"); done
one=$(find "$dir" -type f -name '*.txt' | sort | head -n 1)
runner=(/usr/bin/python3 -m velmora.dask --no-progress)

"$velmora" extract --json -r "${dirs[@]}" > "$work/tool.jsonl"
"${runner[@]}" --workers 2 -r "${dirs[@]}" > "$work/dask.jsonl"
cmp "$work/tool.jsonl" "$work/dask.jsonl"
count=$(wc -l < "$work/tool.jsonl")
echo "the runner's $count lines equal the tool's"

now() { date +%s%N; }
# timed NAME COMMAND...: one run, its nanoseconds appended to $work/NAME.
timed() {
    local name=$1 start
    shift
    start=$(now)
    "$@" > /dev/null
    echo "$(($(now) - start))" >> "$work/$name"
}

rows=(velmora-j1 velmora-j2 dask-1-worker dask-2-workers cluster-start)
for ((round = 0; round < rounds; round++)); do
    timed velmora-j1 "$velmora" extract --json -j 1 -r "${dirs[@]}"
    timed velmora-j2 "$velmora" extract --json -j 2 -r "${dirs[@]}"
    timed dask-1-worker "${runner[@]}" --workers 1 -r "${dirs[@]}"
    timed dask-2-workers "${runner[@]}" --workers 2 -r "${dirs[@]}"
    timed cluster-start "${runner[@]}" --workers 2 "$one"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-16s %10s %10s\n' run seconds files/s
for row in "${rows[@]}"; do
    ns=$(median "$work/$row")
    files=$count
    [ "$row" = cluster-start ] && files=0
    awk -v name="$row" -v ns="$ns" -v n="$files" \
        'BEGIN { printf "%-16s %10.2f %10s\n", name, ns / 1e9, n ? sprintf("%.0f", n / (ns / 1e9)) : "-" }'
done
