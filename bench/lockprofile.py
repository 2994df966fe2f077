#!/usr/bin/env python3
"""Sums the futex waits of `perf script` output by the code that waited.

Reads, on standard input, the text `perf script` prints for a recording of
syscalls:sys_enter_futex (with call chains) and syscalls:sys_exit_futex (see
bench/lockprofile.sh). Every wait (FUTEX_WAIT, FUTEX_WAIT_BITSET, FUTEX_LOCK_PI)
counts from its enter to its exit on the same thread. A wait is charged to its
caller: the first frame of its call chain that is not the lock itself (glibc's
mutex and condition variable, Qt's QMutex, QReadWriteLock and QWaitCondition,
the C++ library's wrappers), shown with the lock's own frame and the two frames
above the caller, so that a lock taken from many places splits by place.
Prints the callers ordered by total wait: waits, total and longest wait, lock.
"""
import argparse
import collections
import re
import sys

# Futex operations that block (the private and clock flags masked off).
WAITS = {0: "wait", 9: "wait_bitset", 6: "lock_pi", 11: "wait_requeue_pi"}

# Frames that belong to the lock rather than to the code taking it; Qt's static
# lock internals have no symbol and show as [unknown].
LOCK_FRAME = re.compile(
    r"^(syscall|__GI___|__futex|futex_|__lll_|lll_|__pthread_mutex|pthread_mutex|___pthread_mutex"
    r"|__pthread_cond|pthread_cond|___pthread_cond|__pthread_rwlock|pthread_rwlock|___pthread_rwlock"
    r"|__new_sem|sem_|__condvar|__GI___lll|std::condition_variable|std::__condvar|std::mutex"
    # malloc's arena locks: the caller is whoever allocated or freed.
    r"|_int_free|_int_malloc|_int_realloc|__libc_malloc|__libc_calloc|__libc_free|__GI___libc_"
    r"|__libc_realloc|arena_get|tcache_|malloc$|free$|calloc$|realloc$"
    r"|std::unique_lock|std::lock_guard|__gthread|QBasicMutex|QMutex|QRecursiveMutex|QMutexLocker"
    r"|QReadWriteLock|QWaitCondition|QMutexPrivate|QtPrivate::futex|QtLinuxFutex|\[unknown\])"
)
HEADER = re.compile(r"^\s*(?P<comm>.+?)\s+(?P<tid>\d+)\s+(?P<time>\d+\.\d+):\s+(?P<event>[\w:]+):\s*(?P<rest>.*)$")
FRAME = re.compile(r"^\s+[0-9a-f]+\s+(?P<sym>.+?)\s+\((?P<dso>[^)]*)\)\s*$")


def frame_name(sym, dso):
    sym = re.sub(r"\+0x[0-9a-f]+$", "", sym)
    if sym == "[unknown]":
        return "[unknown] (" + dso.rsplit("/", 1)[-1] + ")"
    # Argument lists and template arguments make C++ names long and say nothing new here.
    sym = re.sub(r"\(.*\)( const)?$", "", sym)
    while True:
        shorter = re.sub(r"<[^<>]*>", "", sym)
        if shorter == sym:
            return sym
        sym = shorter


def caller_of(frames):
    """(lock frame, caller and two frames above it) for a call chain, innermost first."""
    lock = None
    for index, name in enumerate(frames):
        if LOCK_FRAME.match(name) or name.startswith("[unknown] (libc"):
            lock = name
            continue
        return lock or "-", " < ".join(frames[index:index + 3])
    return lock or "-", "(only lock frames)"


def records(stream):
    """Yields (comm, tid, time, event, rest, frames) for every event printed."""
    current = None
    for line in stream:
        match = HEADER.match(line)
        if match and not line.startswith("\t"):
            if current:
                yield current
            current = (match["comm"], int(match["tid"]), float(match["time"]), match["event"],
                       match["rest"], [])
            continue
        frame = FRAME.match(line)
        if frame and current:
            current[5].append(frame_name(frame["sym"], frame["dso"]))
    if current:
        yield current


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--top", type=int, default=10, help="callers to print (default 10)")
    parser.add_argument("--comm", help="only threads whose name starts with this")
    args = parser.parse_args()

    pending = {}
    waits = collections.defaultdict(lambda: [0, 0.0, 0.0, collections.Counter()])
    total_calls = 0
    for comm, tid, time, event, rest, frames in records(sys.stdin):
        if args.comm and not comm.startswith(args.comm):
            continue
        if event.endswith("sys_enter_futex"):
            total_calls += 1
            op = re.search(r"op:\s*(0x[0-9a-f]+|\d+)", rest)
            if op and (int(op[1], 0) & 0x7f) in WAITS:
                pending[tid] = (time, frames)
        elif event.endswith("sys_exit_futex") and tid in pending:
            start, chain = pending.pop(tid)
            lock, caller = caller_of(chain)
            entry = waits[caller]
            entry[0] += 1
            entry[1] += time - start
            entry[2] = max(entry[2], time - start)
            entry[3][lock] += 1

    count = sum(entry[0] for entry in waits.values())
    seconds = sum(entry[1] for entry in waits.values())
    print(f"futex calls {total_calls}, waits {count}, waited {seconds * 1000:.1f} ms in all threads")
    print(f"{'waits':>6} {'ms':>9} {'max ms':>8}  lock / caller")
    ordered = sorted(waits.items(), key=lambda item: item[1][1], reverse=True)
    for caller, (calls, total, longest, locks) in ordered[:args.top]:
        lock = locks.most_common(1)[0][0]
        print(f"{calls:6d} {total * 1000:9.1f} {longest * 1000:8.2f}  {lock}\n{'':27}{caller}")


if __name__ == "__main__":
    main()
