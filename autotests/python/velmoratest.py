"""The Python module against the installed velmora tool, over every fixture.

Run by ctest with the staged install on PYTHONPATH; VELMORA_TOOL names the tool
and VELMORA_DATA_DIR the fixtures.
"""

import datetime
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import velmora

TOOL = os.environ["VELMORA_TOOL"]
DATA = os.environ["VELMORA_DATA_DIR"]
# The PDF helper reads page text within a budget of CPU time: how much of these
# files' text comes out depends on the machine's load.
TIME_BOUNDED_TEXT = {"slow-pages.pdf", "endless-page.pdf"}


def without_bounded_text(path, line):
    """The line as JSON, without the text of the files whose text depends on the load."""
    shown = json.loads(line)
    if os.path.basename(path) in TIME_BOUNDED_TEXT:
        shown.pop("text", None)
    return shown


def tool_lines(*arguments):
    """The tool's JSON lines for its arguments, as (path, line, object)."""
    done = subprocess.run([TOOL, "extract", "--json", *arguments], capture_output=True, text=True)
    lines = done.stdout.splitlines()
    return [(json.loads(line)["path"], line, json.loads(line)) for line in lines]


def fixture_lines(*options):
    return tool_lines(*options, "-j", "2", "-r", DATA)


def assert_same_value(test, value, shown, where):
    """The module's value stands for what the tool printed (JSON number, text, list)."""
    if isinstance(value, list):
        test.assertIsInstance(shown, list, where)
        test.assertEqual(len(value), len(shown), where)
        for item, shown_item in zip(value, shown):
            assert_same_value(test, item, shown_item, where)
    elif isinstance(value, datetime.datetime):
        test.assertIsNotNone(value.tzinfo, f"{where}: a datetime with its zone")
        parsed = datetime.datetime.fromisoformat(shown)
        if parsed.tzinfo is None:
            # The tool prints a local time without its offset.
            test.assertEqual(value.replace(tzinfo=None), parsed, where)
        else:
            test.assertEqual(value, parsed, where)
            test.assertEqual(value.utcoffset(), parsed.utcoffset(), where)
    elif isinstance(value, datetime.date):
        test.assertEqual(value.isoformat(), shown, where)
    elif isinstance(value, bool):
        test.assertIs(value, shown, where)
    elif isinstance(value, (int, float)):
        test.assertNotIsInstance(shown, (str, bool, list), where)
        test.assertEqual(value, shown, where)
    else:
        test.assertIsInstance(value, str, where)
        test.assertEqual(value, shown, where)


class ToolAgreementTest(unittest.TestCase):
    """extract() and extract_json() say what "velmora extract --json" says, file by file."""

    @classmethod
    def setUpClass(cls):
        cls.plain = fixture_lines()
        cls.with_text = fixture_lines("--text")

    def test_fixtures_are_read(self):
        self.assertGreater(len(self.plain), 50)
        self.assertEqual([path for path, _, _ in self.plain], [path for path, _, _ in self.with_text])

    def check_file(self, path, line, shown, text):
        result = velmora.extract(path, text=text)
        self.assertEqual(without_bounded_text(path, velmora.extract_json(path, text=text)), without_bounded_text(path, line))
        if os.path.basename(path) in TIME_BOUNDED_TEXT:
            result.pop("text", None)
            shown = without_bounded_text(path, line)
        self.assertEqual(set(result) - {"images"}, set(shown))
        self.assertEqual(result["path"], path)
        self.assertEqual(result["mimetype"], shown["mimetype"])
        self.assertEqual(result["types"], shown["types"])
        self.assertEqual(result.get("warnings"), shown.get("warnings"))
        self.assertEqual(result.get("text"), shown.get("text"))
        self.assertEqual(sorted(result["properties"]), sorted(shown["properties"]))
        for name, value in result["properties"].items():
            assert_same_value(self, value, shown["properties"][name], f"{path}: {name}")

    def test_every_fixture(self):
        for lines, text in ((self.plain, False), (self.with_text, True)):
            for path, line, shown in lines:
                with self.subTest(path=path, text=text):
                    if "error" in shown:
                        with self.assertRaises(OSError) as raised:
                            velmora.extract(path, text=text)
                        self.assertEqual(raised.exception.strerror, shown["error"])
                        self.assertEqual(velmora.extract_json(path, text=text), line)
                    else:
                        self.check_file(path, line, shown, text)

    def test_value_types(self):
        """Each property's values are of the type properties() names (or lists of it)."""
        types = {entry["name"]: entry["type"] for entry in velmora.properties()}
        seen = set()
        for path, _, shown in self.plain:
            if "error" in shown:
                continue
            for name, value in velmora.extract(path)["properties"].items():
                with self.subTest(path=path, property=name):
                    items = value if isinstance(value, list) and types[name] is not list else [value]
                    for item in items:
                        self.assertIsInstance(item, types[name])
                    seen.add(types[name])
        # The fixtures hold every kind of value the module converts.
        self.assertTrue({str, int, float, datetime.datetime} <= seen, seen)

    def test_mime_type(self):
        paths = [path for path, _, shown in self.plain if "error" not in shown]
        done = subprocess.run([TOOL, "mime", *paths], capture_output=True, text=True, check=True)
        for path, line in zip(paths, done.stdout.splitlines()):
            with self.subTest(path=path):
                self.assertEqual(f"{path}: {velmora.mime_type(path)}", line)


class InstallTest(unittest.TestCase):
    def test_import_with_the_python_path_alone(self):
        """The installed module finds its library and plug-ins with no other variable."""
        path = os.path.join(DATA, "audio", "tagged.mp3")
        kept = ("PATH", "PYTHONPATH", "HOME", "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")  # the sanitizers' own
        environment = {name: os.environ[name] for name in kept if name in os.environ}
        done = subprocess.run([sys.executable, "-c", "import sys, velmora; print(velmora.extract(sys.argv[1]))", path],
                              capture_output=True, text=True, env=environment, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, f"{velmora.extract(path)}\n")
        self.assertIn("'title': 'Test Tone'", done.stdout)


class ImagesTest(unittest.TestCase):
    def test_cover_pictures_by_role(self):
        with tempfile.TemporaryDirectory() as saved:
            path = os.path.join(DATA, "audio", "tagged.mp3")
            subprocess.run([TOOL, "extract", "--images", saved, path], capture_output=True, check=True)
            images = velmora.extract(path, images=True)["images"]
            self.assertTrue(images)
            on_disk = {name.split("-", 2)[2].rsplit(".", 1)[0]: pathlib.Path(saved, name).read_bytes()
                       for name in os.listdir(saved)}
            self.assertEqual(images, on_disk)
        self.assertNotIn("images", velmora.extract(path))


class BadInputTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def test_unreadable_paths(self):
        missing = os.path.join(self.directory.name, "missing.mp3")
        dangling = os.path.join(self.directory.name, "dangling.mp3")
        os.symlink(missing, dangling)
        rows = [
            (missing, FileNotFoundError, "No such file or directory"),
            (dangling, FileNotFoundError, "No such file or directory"),
            (self.directory.name, IsADirectoryError, "Is a directory"),
        ]
        for path, error, reason in rows:
            with self.subTest(path=path):
                with self.assertRaises(error) as raised:
                    velmora.extract(path)
                self.assertEqual(raised.exception.strerror, reason)
                self.assertEqual(raised.exception.filename, path)
                self.assertEqual(json.loads(velmora.extract_json(path)), {"path": path, "error": reason})

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_file_without_read_permission(self):
        path = os.path.join(self.directory.name, "secret.txt")
        pathlib.Path(path).write_text("hidden\n")
        os.chmod(path, 0)
        with self.assertRaises(PermissionError):
            velmora.extract(path)

    def test_path_types(self):
        path = os.path.join(DATA, "audio", "tagged.mp3")
        expected = velmora.extract(path)
        for given in (pathlib.Path(path), os.fsencode(path)):
            with self.subTest(given=given):
                self.assertEqual(velmora.extract(given)["properties"], expected["properties"])
                self.assertEqual(velmora.mime_type(given), expected["mimetype"])
        for given in (42, None, ["a"], 1.5):
            with self.subTest(given=given):
                with self.assertRaises(TypeError):
                    velmora.extract(given)
                with self.assertRaises(TypeError):
                    velmora.mime_type(given)

    def test_name_not_valid_utf8(self):
        """Such a name is read like any other, shown as the tool shows it, and never written."""
        source = os.path.join(DATA, "audio", "tagged.mp3")
        raw = os.path.join(os.fsencode(self.directory.name), b"caf\xe9 \\ 1.mp3")
        pathlib.Path(os.fsdecode(raw)).write_bytes(pathlib.Path(source).read_bytes())
        expected = velmora.extract(source)
        for given in (raw, os.fsdecode(raw), pathlib.Path(os.fsdecode(raw))):
            with self.subTest(given=given):
                result = velmora.extract(given)
                self.assertEqual(result["properties"], expected["properties"])
                self.assertEqual(result["path"], os.fsdecode(raw))
                self.assertEqual(velmora.mime_type(given), "audio/mpeg")
        done = subprocess.run([os.fsencode(TOOL), b"extract", b"--json", raw], capture_output=True, check=True)
        line = velmora.extract_json(raw)
        self.assertEqual(line, done.stdout.decode().rstrip("\n"))
        self.assertTrue(json.loads(line)["path"].endswith("caf\\xE9 \\\\ 1.mp3"), line)
        with self.assertRaises(ValueError):
            velmora.write(raw, title="x")
        self.assertEqual(velmora.extract(raw)["properties"], expected["properties"])

    def test_empty_and_unknown_files_warn(self):
        empty = os.path.join(self.directory.name, "empty.mp3")
        pathlib.Path(empty).touch()
        self.assertEqual(velmora.extract(empty)["warnings"], ["The file is empty"])
        unknown = os.path.join(self.directory.name, "data.bin")
        pathlib.Path(unknown).write_bytes(bytes(range(256)) * 4)
        self.assertTrue(velmora.extract(unknown)["warnings"][0].startswith("No extractor reads files of type "))

    def test_damaged_file_warns(self):
        damaged = os.path.join(self.directory.name, "damaged.flac")
        pathlib.Path(damaged).write_bytes(b"fLaC" + b"\xff" * 64)
        result = velmora.extract(damaged)
        self.assertEqual(result["mimetype"], "audio/flac")
        self.assertEqual(tool_lines(damaged)[0][2].get("warnings"), result.get("warnings"))


class VocabularyTest(unittest.TestCase):
    def test_properties(self):
        entries = velmora.properties()
        done = subprocess.run([TOOL, "properties"], capture_output=True, text=True, check=True)
        names = [entry["name"] for entry in entries]
        self.assertEqual(len(names), len(set(names)))
        for name in names:
            self.assertIn(name, done.stdout)
        by_name = {entry["name"]: entry for entry in entries}
        rows = [("title", "Title", str), ("duration", "Duration", int), ("aspectRatio", "Aspect Ratio", float),
                ("creationDate", "Creation Date", datetime.datetime), ("pageCount", "Page Count", int)]
        for name, label, kind in rows:
            with self.subTest(name=name):
                self.assertEqual(by_name[name]["label"], label)
                self.assertIs(by_name[name]["type"], kind)

    def test_format(self):
        zone = datetime.timezone(datetime.timedelta(hours=2))
        rows = [
            ("bitRate", 128000, "128 kbit/s"),
            ("BITRATE", 128000, "128 kbit/s"),
            ("title", "Nocturne", "Nocturne"),
            ("artist", ["Ann", "Bob"], "Ann, Bob"),
            ("duration", 3725, "1:02:05"),
        ]
        for name, value, text in rows:
            with self.subTest(name=name, value=value):
                self.assertEqual(velmora.format(name, value), text)
        stamp = datetime.datetime(2024, 5, 17, 14, 30, tzinfo=zone)
        self.assertIn("2024", velmora.format("creationDate", stamp))

    def test_format_refuses(self):
        with self.assertRaises(KeyError):
            velmora.format("nosuchproperty", 1)
        for value in (object(), {"a": 1}, b"bytes", [object()]):
            with self.subTest(value=value):
                with self.assertRaises(TypeError):
                    velmora.format("title", value)


class ThreadsTest(unittest.TestCase):
    def test_threads_give_what_one_thread_gives(self):
        paths = [path for path, _, shown in fixture_lines()
                 if "error" not in shown and os.path.basename(path) not in TIME_BOUNDED_TEXT]
        expected = {path: velmora.extract_json(path, text=True) for path in paths}
        results = [{} for _ in range(4)]

        def run(found, order):
            for path in order:
                found[path] = velmora.extract_json(path, text=True)

        threads = [threading.Thread(target=run, args=(results[n], paths[n:] + paths[:n])) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for found in results:
            self.assertEqual(found, expected)

    def test_lock_released_while_reading(self):
        """Another Python thread runs while a file is read: the reading call left the lock."""
        path = os.path.join(DATA, "audio", "tagged.flac")
        counter = [0]
        stop = threading.Event()

        def count():
            while not stop.is_set():
                counter[0] += 1
                time.sleep(0)

        # The interpreter takes the lock from a thread between bytecodes only after the
        # switch interval, far longer than these calls: the counter moves during a call
        # only if the call let go of the lock. On a loaded machine the counting thread may
        # get no processor during many short calls, so calls go on until it moved once.
        interval = sys.getswitchinterval()
        sys.setswitchinterval(100.0)
        counting = threading.Thread(target=count)
        counting.start()
        try:
            moved = 0
            deadline = time.monotonic() + 30
            while not moved and time.monotonic() < deadline:
                before = counter[0]
                velmora.extract(path)
                moved += counter[0] != before
        finally:
            stop.set()
            counting.join()
            sys.setswitchinterval(interval)
        self.assertGreater(moved, 0)

class WriteTest(unittest.TestCase):
    def setUp(self):
        # In the test's home, on a file system with extended attributes, unlike some /tmp.
        self.directory = tempfile.TemporaryDirectory(dir=os.environ.get("HOME"))
        self.addCleanup(self.directory.cleanup)

    def copy(self, name):
        source = pathlib.Path(DATA, name)
        target = pathlib.Path(self.directory.name, source.name)
        target.write_bytes(source.read_bytes())
        return str(target)

    def test_written_values_read_back(self):
        path = self.copy("audio/tagged.mp3")
        velmora.write(path, title="Nocturne", trackNumber=7, artist=["Ann", "Bob"])
        properties = velmora.extract(path)["properties"]
        self.assertEqual(properties["title"], "Nocturne")
        self.assertEqual(properties["trackNumber"], 7)
        self.assertEqual(properties["album"], "Fixtures")
        # What the tool reads back too.
        self.assertEqual(tool_lines(path)[0][1], velmora.extract_json(path))

    def test_refusals_leave_the_file(self):
        mp3 = self.copy("audio/tagged.mp3")
        text = self.copy("text/utf8.txt")
        rows = [
            (mp3, {"nosuchproperty": "x"}, KeyError, None),
            (mp3, {"trackNumber": "3"}, TypeError, None),
            (mp3, {"trackNumber": True}, TypeError, None),
            (mp3, {"title": 5}, TypeError, None),
            (mp3, {"embeddedRating": 11}, ValueError, None),
            (mp3, {"trackNumber": -1}, ValueError, None),
            (mp3, {"pageCount": 3}, velmora.WriteError, "not-supported"),
            (text, {"title": "x"}, velmora.WriteError, "not-supported"),
            (os.path.join(self.directory.name, "missing.mp3"), {"title": "x"}, FileNotFoundError, None),
        ]
        for path, properties, error, status in rows:
            with self.subTest(path=os.path.basename(path), properties=properties):
                before = pathlib.Path(path).read_bytes() if os.path.exists(path) else None
                with self.assertRaises(error) as raised:
                    velmora.write(path, **properties)
                if status:
                    self.assertEqual(raised.exception.status, status)
                    self.assertTrue(str(raised.exception))
                if before is not None:
                    self.assertEqual(pathlib.Path(path).read_bytes(), before)

    def test_read_only_file(self):
        path = self.copy("audio/tagged.mp3")
        os.chmod(path, 0o444)
        with self.assertRaises(velmora.WriteError) as raised:
            velmora.write(path, title="x")
        self.assertEqual(raised.exception.status, "permission-denied")
        self.assertEqual(velmora.extract(path)["properties"]["title"], "Test Tone")


class UserMetaDataTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(dir=os.environ.get("HOME"))
        self.addCleanup(self.directory.cleanup)
        self.path = os.path.join(self.directory.name, "notes.txt")
        pathlib.Path(self.path).write_text("notes\n")
        self.data = velmora.UserMetaData(self.path)
        if not self.data.is_supported():
            self.skipTest("no extended attributes here")

    def test_attributes_round_trip(self):
        self.data.tags = ["b", "a"]
        self.data.add_tag("c")
        self.data.remove_tag("b")
        self.data.rating = 7
        self.data.comment = "Grüße"
        self.data.origin_url = "https://example.org/notes"
        self.data.origin_email_subject = "Notes"
        again = velmora.UserMetaData(pathlib.Path(self.path))
        self.assertEqual(sorted(again.tags), ["a", "c"])
        self.assertEqual(again.rating, 7)
        self.assertEqual(again.comment, "Grüße")
        self.assertEqual(again.origin_url, "https://example.org/notes")
        self.assertEqual(again.origin_email_subject, "Notes")
        self.assertEqual(again.path, self.path)

    def test_refusals(self):
        for value in (-1, 11):
            with self.subTest(rating=value):
                with self.assertRaises(ValueError):
                    self.data.rating = value
        with self.assertRaises(TypeError):
            self.data.tags = ["a", 3]
        with self.assertRaises(TypeError):
            self.data.comment = 5
        missing = velmora.UserMetaData(os.path.join(self.directory.name, "missing"))
        with self.assertRaises(velmora.WriteError) as raised:
            missing.rating = 3
        self.assertEqual(raised.exception.status, "file-not-found")
        self.assertEqual(self.data.rating, 0)


if __name__ == "__main__":
    unittest.main()
