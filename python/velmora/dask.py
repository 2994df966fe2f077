"""Extraction of many files on a Dask cluster: python3 -m velmora.dask.

Turns paths (named, walked with -r, or read from --files-from) into a Dask bag,
extracts each partition on the workers with velmora.extract_json(), and prints
the JSON lines in the order of the paths, as "velmora extract --json" prints
them. Connects to the scheduler given by --scheduler, or starts a LocalCluster
of --workers processes. Every worker must see the files at the same paths and
have the velmora module installed. A partition whose worker dies is computed
again by Dask; its lines are printed once, when it is done. A partition that
keeps killing its workers is extracted again file by file, so that only the
file that kills them is lost: it gets an error line naming it.
"""

import argparse
import contextlib
import json
import logging
import os
import sys


def extract_partition(paths, text=False):
    """The JSON lines of one partition's files, in its order."""
    import velmora

    return [velmora.extract_json(path, text=text) for path in paths]


def lost_file_line(path):
    """The error line of a file whose extraction killed every worker given it."""
    return json.dumps({"path": path, "error": "The worker extracting the file died"}, ensure_ascii=False,
                      separators=(",", ":"))


def extract_alone(client, path, text):
    """The lines of one file, submitted on its own: no other file of its partition
    waits on the workers it may kill."""
    from distributed import KilledWorker

    future = client.submit(extract_partition, [path], text=text, pure=False)
    try:
        return future.result()
    except KilledWorker:
        print(f"velmora.dask: {path}: the worker extracting it died", file=sys.stderr)
        return [lost_file_line(path)]
    finally:
        future.release()


def extract_one_by_one(client, paths, text):
    """The lines of a partition that killed its workers, each file in a task of its own.
    Tasks waiting on a worker die with it, so those lost are tried again, one at a time,
    once the others are done."""
    from distributed import KilledWorker, wait

    futures = client.map(extract_partition, [[path] for path in paths], text=text, pure=False)
    wait(futures)
    lines = []
    for path, future in zip(paths, futures):
        try:
            lines.extend(future.result())
        except KilledWorker:
            lines.extend(extract_alone(client, path, text))
        future.release()
    return lines


def walk(top):
    """Every file below @p top as the tool's -r finds them, sorted by their bytes."""
    found = []
    for directory, subdirectories, files in os.walk(top, onerror=lambda error: found.append(error.filename)):
        for name in files:
            found.append(os.path.join(directory, name))
        # Links to directories are files to the tool: named, they fail as directories.
        for name in subdirectories:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                found.append(path)
    return sorted(found, key=os.fsencode)


def read_path_list(source, null):
    stream = sys.stdin.buffer if source == "-" else open(source, "rb")
    with stream:
        data = stream.read()
    names = data.split(b"\0" if null else b"\n")
    return [os.fsdecode(name) for name in names if name]


def collect_paths(options):
    paths = []
    for path in options.paths:
        if options.recursive and os.path.isdir(path) and not os.path.islink(path):
            paths.extend(walk(path))
        else:
            paths.append(path)
    if options.files_from:
        paths.extend(read_path_list(options.files_from, options.null))
    return paths


def parse_arguments(arguments):
    parser = argparse.ArgumentParser(
        prog="python3 -m velmora.dask",
        description="Extracts the metadata of many files on a Dask cluster, one JSON line per file in input order.")
    parser.add_argument("paths", nargs="*", metavar="PATH", help="files, or directories with -r")
    parser.add_argument("-r", "--recursive", action="store_true", help="walk directories")
    parser.add_argument("--files-from", metavar="FILE", help="read paths from FILE (- for standard input), one a line")
    parser.add_argument("-0", "--null", action="store_true", help="paths in --files-from end with a NUL byte")
    parser.add_argument("--text", action="store_true", help="add each file's plain text")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="the scheduler to use (else a LocalCluster starts)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the LocalCluster (default: one per core)")
    parser.add_argument("--partition-size", type=int, default=64, metavar="N", help="files per partition (default 64)")
    parser.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                        help="show Dask's progress bar on standard error (default: when it is a terminal)")
    options = parser.parse_args(arguments)
    if not options.paths and not options.files_from:
        parser.error("no paths given")
    if options.workers < 1 or options.partition_size < 1:
        parser.error("--workers and --partition-size take a number from 1")
    return options


@contextlib.contextmanager
def cluster_client(options):
    from distributed import Client, LocalCluster

    if options.scheduler:
        with Client(options.scheduler) as client:
            yield client
        return
    # No dashboard: two runs on one machine must not fight over its port.
    with LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        yield client


def partition_lines(client, future, paths, text):
    """The lines of one partition, those of a partition lost to dying workers file by file."""
    from distributed import KilledWorker

    try:
        return future.result()
    except KilledWorker:
        return extract_one_by_one(client, paths, text)


def run(options, out):
    """Prints the lines of every path to @p out; whether none of them failed."""
    import dask.bag
    from distributed import progress

    paths = collect_paths(options)
    if not paths:
        return True
    size = options.partition_size
    bag = dask.bag.from_sequence(paths, partition_size=size)
    # Imported by name, so that the workers find it in their own copy of this module.
    from velmora.dask import extract_partition as extract

    parts = bag.map_partitions(extract, text=options.text).to_delayed()
    succeeded = True
    with cluster_client(options) as client:
        futures = client.compute(parts)
        show = sys.stderr.isatty() if options.progress is None else options.progress
        if show:
            # The bar writes to standard output, which holds the results.
            with contextlib.redirect_stdout(sys.stderr):
                progress(futures)
        for index, future in enumerate(futures):
            for line in partition_lines(client, future, paths[index * size:(index + 1) * size], options.text):
                succeeded = succeeded and "error" not in json.loads(line)
                out.write(line + "\n")
            future.release()
    out.flush()
    return succeeded


def main(arguments=None):
    options = parse_arguments(sys.argv[1:] if arguments is None else arguments)
    return 0 if run(options, sys.stdout) else 1


if __name__ == "__main__":
    sys.exit(main())
