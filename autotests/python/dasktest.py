"""The Dask runner on a LocalCluster of two worker processes against the tool."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ["VELMORA_TOOL"]
DATA = os.environ["VELMORA_DATA_DIR"]


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **options)


def runner(*arguments, **options):
    return run([sys.executable, "-m", "velmora.dask", "--workers", "2", "--partition-size", "7", *arguments], **options)


class DaskRunnerTest(unittest.TestCase):
    def assert_same_output(self, tool, dask):
        self.assertEqual(dask.returncode, tool.returncode, dask.stderr)
        tool_lines = tool.stdout.splitlines()
        self.assertGreater(len(tool_lines), 50)
        dask_lines = dask.stdout.splitlines()
        self.assertEqual(len(dask_lines), len(tool_lines))
        for number, (expected, line) in enumerate(zip(tool_lines, dask_lines)):
            with self.subTest(line=number):
                self.assertEqual(line, expected)

    def test_walk_and_unreadable_paths_as_the_tool(self):
        # A missing file among them: an error line in its place, and the exit status 1.
        arguments = ["-r", DATA, os.path.join(DATA, "missing.mp3"), os.path.join(DATA, "audio")]
        tool = run([TOOL, "extract", "--json", "-r", "-j", "2", *arguments[1:]])
        self.assertEqual(tool.returncode, 1)
        self.assert_same_output(tool, runner(*arguments))

    def test_files_from_with_text(self):
        paths = run([TOOL, "extract", "--json", "-r", DATA]).stdout.splitlines()
        # Not those whose text depends on the load (the PDF helper's budget of CPU time).
        names = [name for name in (json.loads(line)["path"] for line in paths)
                 if os.path.basename(name) not in ("slow-pages.pdf", "endless-page.pdf")]
        with tempfile.NamedTemporaryFile("wb", suffix=".list") as listing:
            listing.write(b"\0".join(os.fsencode(name) for name in reversed(names)) + b"\0")
            listing.flush()
            tool = run([TOOL, "extract", "--json", "--text", "--files-from", listing.name, "-0"])
            self.assert_same_output(tool, runner("--text", "--files-from", listing.name, "-0"))

    def test_bad_usage(self):
        for arguments in ([], ["--workers", "0", DATA]):
            with self.subTest(arguments=arguments):
                done = runner(*arguments)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
