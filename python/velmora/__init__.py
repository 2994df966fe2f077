"""Metadata of files, read (and some of it written) by the Velmora library.

extract(path, text=False, images=False)
    A dict like one line of ``velmora extract --json``: ``path``, ``mimetype``,
    ``types``, ``properties`` (by name; values are str, int, float, bool,
    datetime with its zone, or lists of those), ``text`` when asked, ``images``
    (role name -> bytes) when asked, and ``warnings`` when the extractors had
    any. A path that cannot be read raises OSError (FileNotFoundError,
    PermissionError, IsADirectoryError...) with the reason.
extract_json(path, text=False)
    The same file as the very line ``velmora extract --json`` prints for it,
    an unreadable path included (a line with an ``error``).
mime_type(path)
    The file's MIME type from its name and content, as the tool shows it.
properties()
    The vocabulary: a list of dicts with ``name``, ``label`` (in the current
    language) and ``type`` (the Python type of its values).
format(name, value)
    The display text of a value of the named property; KeyError for an
    unknown name, TypeError for a value of no supported type.

Reading a file releases the interpreter lock: Python threads extract in
parallel, each extraction with extractors of its own.
"""

from velmora._velmora import extract, extract_json, format, mime_type, properties  # noqa: F401

__all__ = ["extract", "extract_json", "format", "mime_type", "properties"]
