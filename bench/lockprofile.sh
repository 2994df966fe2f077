#!/usr/bin/env bash
# bench/lockprofile.sh [-n TOP] COMMAND...: runs COMMAND under `perf record`,
# catching every futex call of every thread and child process with its call
# chain (DWARF unwinding), and prints the callers that waited longest in all
# (bench/lockprofile.py): every contended lock, whatever kind (glibc's, Qt's,
# the C++ library's), shows as a futex wait, and its caller is the code that
# took it. Needs tracepoint access (root, or kernel.perf_event_paranoid <= 1
# with tracefs readable). ROUNDS runs the command that many times (default 1)
# and sums the waits of all runs.
# Example, 15 jobs over the ten-fold corpus:
#   bench/lockprofile.sh build/stage/bin/velmora extract --json -j 15 -r $(yes /tmp/corpus | head -10)
set -euo pipefail
top=10
if [ "${1:-}" = "-n" ]; then
    top=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: bench/lockprofile.sh [-n TOP] COMMAND..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=${ROUNDS:-1}
for ((round = 0; round < rounds; round++)); do
    # The exit events need no call chain; 16 KiB of stack a wait is enough for Qt's frames.
    perf record -q -o "$work/perf.data" --call-graph dwarf,16384 -e syscalls:sys_enter_futex \
        -e 'syscalls:sys_exit_futex/call-graph=no/' -- "$@" > /dev/null
    perf script -i "$work/perf.data" -F comm,tid,time,event,trace,ip,sym,dso 2> /dev/null >> "$work/waits"
done
echo "$rounds run(s), load $(cut -d ' ' -f 1 /proc/loadavg)"
"$here/lockprofile.py" --top "$top" < "$work/waits"
