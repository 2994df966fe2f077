#!/usr/bin/env bash
# bench/extract.sh DIR: times metadata extraction over the corpus in DIR (see
# bench/corpus.sh), every tool in the same run, alternating round by round:
#   batch, over the corpus given FOLD times (default 10: DIR named ten times,
#             the ten-fold corpus): velmora extract --json -r DIR... on one
#             thread (-j 1) and on every core (the default),
#             exiftool -j -r -ext '*' DIR..., the same list of files split over
#             one exiftool per core (xargs -P, row exiftool-P),
#             mediainfo --Output=JSON on all files, and the floor (open every
#             file and read its first 64 KiB, in one process);
#   one process per file, over a fixed sample of 50 files: velmora extract FILE
#             (-j 1 and the default, which for one file is the same),
#             exiftool -j FILE, mediainfo FILE and the floor; then per family
#             (the corpus's top-level directories: MP3s, JPEGs, MP4s and PDFs
#             among them), the first five files of each, one process each.
# Prints files per second, milliseconds per file, peak memory and the ratios.
# Batch peak memory is measured twice: /usr/bin/time's largest single process
# (the tool or one helper), and the whole process tree's resident sum, sampled
# every 10 ms in one more untimed run (with several jobs, several helpers run at
# once).
# VELMORA names the tool (default: the staged build/stage/bin/velmora); ROUNDS
# the number of rounds (default 5), of which the median counts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:?usage: bench/extract.sh DIR}" && pwd)
velmora=${VELMORA:-$top/build/stage/bin/velmora}
rounds=${ROUNDS:-5}
fold=${FOLD:-10}
sample_size=50
for tool in "$velmora" exiftool mediainfo /usr/bin/time c++ setsid ps xargs; do
    command -v "$tool" > /dev/null || { echo "extract.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
c++ -O2 -o "$work/readfloor" "$top/bench/readfloor.cpp"

find "$dir" -type f | sort > "$work/files"
# The batch input: the directory (and its files) FOLD times over.
dirs=()
for ((i = 0; i < fold; i++)); do dirs+=("$dir"); done
for ((i = 0; i < fold; i++)); do cat "$work/files"; done > "$work/batchfiles"
count=$(wc -l < "$work/batchfiles")
# The sample: 50 files spread evenly over the sorted list, so every kind is in it.
awk -v n="$(wc -l < "$work/files")" -v k="$sample_size" 'BEGIN { for (i = 0; i < k; i++) pick[int(i * n / k) + 1] = 1 } pick[NR]' \
    "$work/files" > "$work/sample"

now() { date +%s%N; }

# batch NAME COMMAND...: one timed run; appends "nanoseconds peak-KiB" to $work/NAME.batch.
batch() {
    local name=$1 start end
    shift
    start=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" > "$work/out.$name" 2> /dev/null || true
    end=$(now)
    echo "$((end - start)) $(tail -n 1 "$work/rss")" >> "$work/$name.batch"
}

# single NAME COMMAND...: the command once per sample file (appended), timed as a
# whole; appends "nanoseconds peak-KiB" (the largest peak of one run) to $work/NAME.single.
single() {
    local name=$1 start end peak=0 rss file
    shift
    start=$(now)
    while IFS= read -r file; do
        "$@" "$file" > /dev/null 2>&1 || true
    done < "$work/sample"
    end=$(now)
    # Peak memory separately, so measuring it does not weigh on the timing.
    while IFS= read -r file; do
        /usr/bin/time -f '%M' -o "$work/rss" "$@" "$file" > /dev/null 2>&1 || true
        rss=$(tail -n 1 "$work/rss")
        ((rss > peak)) && peak=$rss
    done < <(head -n 10 "$work/sample")
    echo "$((end - start)) $peak" >> "$work/$name.single"
}

# treepeak NAME COMMAND...: one untimed run in a session of its own; writes the
# largest sum, in KiB, of the resident sets of its processes to $work/NAME.tree.
treepeak() {
    local name=$1 pid rss peak=0
    shift
    setsid -w "$@" > /dev/null 2>&1 &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
        rss=$({ ps -o rss= -s "$pid" 2> /dev/null || true; } | awk '{ s += $1 } END { print s + 0 }')
        ((rss > peak)) && peak=$rss
        sleep 0.01
    done
    wait "$pid" || true
    echo "$peak" > "$work/$name.tree"
}

# Wrappers, since /usr/bin/time runs programs, not shell functions.
printf '#!/bin/sh\nexec xargs -d "\\n" -a "%s" mediainfo --Output=JSON\n' "$work/batchfiles" > "$work/mediainfo_all"
printf '#!/bin/sh\nexec "%s" - < "%s"\n' "$work/readfloor" "$work/batchfiles" > "$work/floor_all"
# ExifTool on every core: the list in chunks, one process per core at a time.
printf '#!/bin/sh\nexec xargs -d "\\n" -a "%s" -P "%s" -n 200 exiftool -j\n' "$work/batchfiles" "$(nproc)" > "$work/exiftool_all"
chmod +x "$work/mediainfo_all" "$work/floor_all" "$work/exiftool_all"
run_batch() {
    case $1 in
    velmora-j1) batch velmora-j1 "$velmora" extract --json -r -j 1 "${dirs[@]}" ;;
    velmora) batch velmora "$velmora" extract --json -r "${dirs[@]}" ;;
    exiftool) batch exiftool exiftool -j -r -ext '*' "${dirs[@]}" ;;
    exiftool-P) batch exiftool-P "$work/exiftool_all" ;;
    mediainfo) batch mediainfo "$work/mediainfo_all" ;;
    floor) batch floor "$work/floor_all" ;;
    esac
}
run_single() {
    case $1 in
    velmora-j1) single velmora-j1 "$velmora" extract -j 1 ;;
    velmora) single velmora "$velmora" extract ;;
    exiftool | exiftool-P) single "$1" exiftool -j ;;
    mediainfo) single mediainfo mediainfo ;;
    floor) single floor "$work/readfloor" ;;
    esac
}

tools=(velmora-j1 velmora exiftool exiftool-P mediainfo floor)
# One untimed run of each warms the page cache and the tools' own files.
for tool in "${tools[@]}"; do run_batch "$tool"; done
rm -f "$work"/*.batch
for ((round = 0; round < rounds; round++)); do
    # Rotate the order each round, so no tool always runs right after another.
    for ((t = 0; t < ${#tools[@]}; t++)); do
        tool=${tools[(t + round) % ${#tools[@]}]}
        run_batch "$tool"
        run_single "$tool"
    done
done

treepeak velmora-j1 "$velmora" extract --json -r -j 1 "${dirs[@]}"
treepeak velmora "$velmora" extract --json -r "${dirs[@]}"
treepeak exiftool exiftool -j -r -ext '*' "${dirs[@]}"
treepeak exiftool-P "$work/exiftool_all"
treepeak mediainfo "$work/mediainfo_all"
treepeak floor "$work/floor_all"

# median FILE COLUMN: the median of a column of numbers.
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'Corpus: %s given %d times, %d files (%s each time); %d rounds, medians; sample of %d files one process each; %d cores\n' \
    "$dir" "$fold" "$count" "$(du -sh "$dir" | cut -f1)" "$rounds" "$(wc -l < "$work/sample")" "$(nproc)"
printf 'velmora: %s; %s; %s\n\n' "$velmora" "$(exiftool -ver | sed 's/^/ExifTool /')" "$(mediainfo --Version | tail -n 1)"
printf '%-11s %12s %10s %12s %12s   %12s %12s\n' tool "batch f/s" "ms/file" "peak MiB" "tree MiB" "single ms" "peak MiB"
declare -A fps ms single_ms peak tree
for tool in "${tools[@]}"; do
    ns=$(median "$work/$tool.batch" 1)
    peak[$tool]=$(median "$work/$tool.batch" 2)
    sns=$(median "$work/$tool.single" 1)
    speak=$(median "$work/$tool.single" 2)
    fps[$tool]=$(awk -v n="$count" -v ns="$ns" 'BEGIN { printf "%.1f", n / (ns / 1e9) }')
    ms[$tool]=$(awk -v n="$count" -v ns="$ns" 'BEGIN { printf "%.3f", ns / 1e6 / n }')
    single_ms[$tool]=$(awk -v k="$(wc -l < "$work/sample")" -v ns="$sns" 'BEGIN { printf "%.2f", ns / 1e6 / k }')
    tree[$tool]=$(cat "$work/$tool.tree")
    printf '%-11s %12s %10s %12.1f %12.1f   %12s %12.1f\n' "$tool" "${fps[$tool]}" "${ms[$tool]}" \
        "$(awk -v k="${peak[$tool]}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${tree[$tool]}" 'BEGIN { print k / 1024 }')" \
        "${single_ms[$tool]}" \
        "$(awk -v k="$speak" 'BEGIN { print k / 1024 }')"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }
echo
echo "Ratios (velmora against each; goals in brackets):"
printf '  batch throughput, -j 1: %s ExifTool [>= 12x], %s MediaInfo [>= 6x], %s of the floor\n' \
    "$(ratio "${fps[velmora-j1]}" "${fps[exiftool]}")" "$(ratio "${fps[velmora-j1]}" "${fps[mediainfo]}")" \
    "$(awk -v a="${fps[velmora-j1]}" -v b="${fps[floor]}" 'BEGIN { printf "%.1f%%", 100 * a / b }')"
printf '  batch throughput, all %d cores: %s the -j 1 figure [>= 8x on 15 cores, >= 1.8x on 2], %s ExifTool on every core [>= 10x], %s MediaInfo\n' \
    "$(nproc)" "$(ratio "${fps[velmora]}" "${fps[velmora-j1]}")" "$(ratio "${fps[velmora]}" "${fps[exiftool-P]}")" \
    "$(ratio "${fps[velmora]}" "${fps[mediainfo]}")"
printf '  one process per file: %s faster than ExifTool, %s faster than MediaInfo [>= 2x in every family, below], %s the floor'"'"'s time\n' \
    "$(ratio "${single_ms[exiftool]}" "${single_ms[velmora]}")" "$(ratio "${single_ms[mediainfo]}" "${single_ms[velmora]}")" \
    "$(ratio "${single_ms[velmora]}" "${single_ms[floor]}")"
printf '  batch peak memory, largest process: -j 1 %s, all cores %s of MediaInfo'"'"'s\n' \
    "$(ratio "${peak[velmora-j1]}" "${peak[mediainfo]}")" "$(ratio "${peak[velmora]}" "${peak[mediainfo]}")"
printf '  batch peak memory, whole process tree: -j 1 %s, all cores %s of MediaInfo'"'"'s [< 3x]\n' \
    "$(ratio "${tree[velmora-j1]}" "${tree[mediainfo]}")" "$(ratio "${tree[velmora]}" "${tree[mediainfo]}")"
printf '\nvelmora reported %s files in its last batch run\n' "$(grep -c '^{' "$work/out.velmora" || true)"

# One process per file by family: the first five files of each top-level
# directory, each tool once per file, best of three passes.
echo
echo "One process per file by family (ms a file, best of 3 passes over 5 files):"
printf '  %-12s %10s %10s %10s %14s\n' family velmora exiftool mediainfo "MediaInfo/velmora"
for sub in "$dir"/*/; do
    find "$sub" -type f | sort | head -n 5 > "$work/family"
    declare -A best=()
    for tool in velmora exiftool mediainfo; do
        best[$tool]=
        for ((pass = 0; pass < 3; pass++)); do
            start=$(now)
            while IFS= read -r file; do
                case $tool in
                velmora) "$velmora" extract "$file" ;;
                exiftool) exiftool -j "$file" ;;
                mediainfo) mediainfo "$file" ;;
                esac > /dev/null 2>&1 || true
            done < "$work/family"
            end=$(now)
            ns=$((end - start))
            if [ -z "${best[$tool]}" ] || ((ns < best[$tool])); then best[$tool]=$ns; fi
        done
    done
    n=$(wc -l < "$work/family")
    awk -v name="$(basename "$sub")" -v n="$n" -v v="${best[velmora]}" -v e="${best[exiftool]}" -v m="${best[mediainfo]}" \
        'BEGIN { printf "  %-12s %10.2f %10.2f %10.2f %13.1fx\n", name, v / 1e6 / n, e / 1e6 / n, m / 1e6 / n, m / v }'
done

# Where velmora's batch time goes: one run per top-level directory of the corpus,
# given FOLD times (a process each, so each row includes one start-up of a few
# milliseconds), on one thread and on every core.
echo
echo "velmora batch by directory (one run each, the directory given $fold times):"
for sub in "$dir"/*/; do
    subdirs=()
    for ((i = 0; i < fold; i++)); do subdirs+=("$sub"); done
    files=$(($(find "$sub" -type f | wc -l) * fold))
    start=$(now)
    "$velmora" extract --json -r -j 1 "${subdirs[@]}" > /dev/null 2>&1 || true
    middle=$(now)
    "$velmora" extract --json -r "${subdirs[@]}" > /dev/null 2>&1 || true
    end=$(now)
    awk -v name="$(basename "$sub")" -v n="$files" -v one="$((middle - start))" -v all="$((end - middle))" \
        'BEGIN { printf "  %-12s %5d files  -j 1 %8.1f ms %6.3f ms/file  all cores %8.1f ms  %4.1fx\n", name, n, one / 1e6, one / 1e6 / n, all / 1e6, one / all }'
done
