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

write(path, **properties)
    Writes properties by name (``title="Nocturne", trackNumber=3``; a list
    writes several values). A value of the wrong type raises TypeError, one
    outside what the property takes ValueError, an unknown name KeyError; a
    file that cannot be read OSError; a refused or failed write WriteError.
UserMetaData(path)
    The file's tags, rating, comment and origin (origin_url,
    origin_email_subject, origin_email_sender, origin_email_message_id) in its
    extended attributes, as attributes; add_tag() and remove_tag(). A setter
    that fails raises WriteError.

Reading a file releases the interpreter lock: Python threads extract in
parallel, each extraction with extractors of its own.
"""



class WriteError(Exception):
    """A write that was refused or failed; ``status`` says why, for programs.

    ``status`` is one of "not-supported", "file-not-found", "permission-denied",
    "invalid-file", "no-space", "locked", "unknown" and "failed"; the message
    is the library's.
    """

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


from velmora._velmora import UserMetaData, extract, extract_json, format, mime_type, properties, write  # noqa: E402

__all__ = ["UserMetaData", "WriteError", "extract", "extract_json", "format", "mime_type", "properties", "write"]
