"""The Dask runner on a LocalCluster of two worker processes against the tool."""

import json
import logging
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from distributed import Client, LocalCluster, WorkerPlugin

TOOL = os.environ["VELMORA_TOOL"]
DATA = os.environ["VELMORA_DATA_DIR"]
# Generous: a loaded two-core machine starts Dask's processes slowly.
TIMEOUT = 600


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, **options)


def runner(*arguments, **options):
    return run([sys.executable, "-m", "velmora.dask", "--partition-size", "7", *arguments], **options)


class KillOnce(WorkerPlugin):
    """Kills its worker with SIGKILL the first time, cluster-wide, that a partition of
    files has been extracted there and the result waits for the client: a result lost
    on the way, which Dask must compute again, once."""

    def __init__(self, marker):
        self.marker = marker

    def transition(self, key, start, finish, **kwargs):
        if start != "executing" or finish != "memory" or "extract" not in str(key):
            return
        try:
            os.close(os.open(self.marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except OSError:
            return
        os.kill(os.getpid(), signal.SIGKILL)


class KillOnFile(WorkerPlugin):
    """Makes every worker die with SIGKILL when it starts extracting a file of the given
    name, as a plug-in crashing on that file would."""

    def __init__(self, name):
        self.name = name

    def setup(self, worker):
        import velmora

        extract = velmora.extract_json

        def extract_or_die(path, text=False):
            if os.path.basename(path) == self.name:
                os.kill(os.getpid(), signal.SIGKILL)
            return extract(path, text=text)

        self.extract = extract
        velmora.extract_json = extract_or_die

    def teardown(self, worker):
        import velmora

        velmora.extract_json = self.extract


class DaskRunnerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One cluster for the runs given its address; the runner starts its own otherwise.
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                   silence_logs=logging.CRITICAL)
        cls.client = Client(cls.cluster)
        cls.directory = tempfile.TemporaryDirectory()
        cls.plain = run([TOOL, "extract", "--json", "-r", DATA])

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.directory.cleanup()

    def assert_same_output(self, tool, dask):
        self.assertEqual(dask.returncode, tool.returncode, dask.stderr)
        tool_lines = tool.stdout.splitlines()
        self.assertGreater(len(tool_lines), 50)
        dask_lines = dask.stdout.splitlines()
        self.assertEqual(len(dask_lines), len(tool_lines))
        for number, (expected, line) in enumerate(zip(tool_lines, dask_lines)):
            with self.subTest(line=number):
                self.assertEqual(line, expected)

    def test_walk_and_unreadable_paths_on_its_own_cluster(self):
        # A missing file among them: an error line in its place, and the exit status 1.
        arguments = [DATA, os.path.join(DATA, "missing.mp3"), os.path.join(DATA, "audio")]
        tool = run([TOOL, "extract", "--json", "-r", "-j", "2", *arguments])
        self.assertEqual(tool.returncode, 1)
        self.assert_same_output(tool, runner("--workers", "2", "-r", *arguments))

    def test_files_from_with_text(self):
        # Not those whose text depends on the load (the PDF helper's budget of CPU time).
        names = [name for name in (json.loads(line)["path"] for line in self.plain.stdout.splitlines())
                 if os.path.basename(name) not in ("slow-pages.pdf", "endless-page.pdf")]
        with tempfile.NamedTemporaryFile("wb", suffix=".list") as listing:
            listing.write(b"\0".join(os.fsencode(name) for name in reversed(names)) + b"\0")
            listing.flush()
            tool = run([TOOL, "extract", "--json", "--text", "--files-from", listing.name, "-0"])
            dask = runner("--scheduler", self.cluster.scheduler_address, "--text", "--files-from", listing.name, "-0")
            self.assert_same_output(tool, dask)

    def test_killed_worker_loses_and_repeats_no_file(self):
        # Inert once the marker exists, in the worker the nanny starts afresh too.
        marker = os.path.join(self.directory.name, "killed")
        self.client.register_worker_plugin(KillOnce(marker), name="kill-once")
        dask = runner("--scheduler", self.cluster.scheduler_address, "-r", DATA)
        self.assertTrue(os.path.exists(marker), "no worker was killed")
        self.assert_same_output(self.plain, dask)

    def test_file_that_kills_every_worker_loses_only_itself(self):
        # Its partition keeps killing workers until Dask gives it up; then only the
        # file that kills them gets an error line, its neighbours are read.
        files = os.path.join(self.directory.name, "poisoned")
        os.mkdir(files)
        for name in ("abiword/letter.abw", "audio/tagged.mp3", "archive/sample.zip"):
            shutil.copy(os.path.join(DATA, name), files)
        with open(os.path.join(files, "killer.txt"), "w") as killer:
            killer.write("deadly\n")
        self.client.register_worker_plugin(KillOnFile("killer.txt"), name="kill-on-file")
        try:
            dask = runner("--scheduler", self.cluster.scheduler_address, "-r", files)
        finally:
            self.client.unregister_worker_plugin("kill-on-file")
        tool = run([TOOL, "extract", "--json", "-r", files])
        self.assertEqual(dask.returncode, 1, dask.stderr)
        killer = os.path.join(files, "killer.txt")
        lost = {"path": killer, "error": "The worker extracting the file died"}
        expected = [json.loads(line) for line in tool.stdout.splitlines()]
        expected = [lost if record["path"] == killer else record for record in expected]
        self.assertEqual([json.loads(line) for line in dask.stdout.splitlines()], expected)
        self.assertIn(killer, dask.stderr)

    def test_bad_usage(self):
        for arguments in ([], ["--workers", "0", DATA], ["--partition-size", "0", DATA]):
            with self.subTest(arguments=arguments):
                done = runner(*arguments)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
