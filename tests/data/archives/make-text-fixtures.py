#!/usr/bin/env python3
"""Writes the property lists and archives of this folder whose texts are not
what the readers accept: a NUL character (which stops the parser library with
an assertion) or bytes that are not UTF-8. Run it again to remake them.

    python3 tests/data/archives/make-text-fixtures.py
"""
import os
import plistlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def binary(objects, top=0):
    """A binary property list of already encoded objects (1-byte references)."""
    out = bytearray(b"bplist00")
    offsets = []
    for o in objects:
        offsets.append(len(out))
        out += o
    table = len(out)
    for o in offsets:
        out += struct.pack(">H", o)
    out += bytes(6) + bytes([2, 1]) + struct.pack(">QQQ", len(objects), top, table)
    return bytes(out)


def ascii_text(b):
    return bytes([0x50 | len(b)]) + b


def utf16_text(units):
    return bytes([0x60 | len(units)]) + b"".join(struct.pack(">H", u) for u in units)


def archive(text):
    """A keyed archive whose root object holds one text."""
    return plistlib.dumps({
        "$archiver": "NSKeyedArchiver", "$version": 100000,
        "$top": {"root": plistlib.UID(1)},
        "$objects": ["$null", {"$class": plistlib.UID(3), "name": plistlib.UID(2)}, text,
                     {"$classname": "CTaskObject", "$classes": ["CTaskObject", "NSObject"]}],
    }, fmt=plistlib.FMT_BINARY)


# A dictionary {"k": "a<U+0000>"} with the value as UTF-16, and one whose key is.
write("utf16-text-with-nul.plist", binary([bytes([0xD1, 1, 2]), ascii_text(b"k"), utf16_text([0x61, 0])]))
write("utf16-key-with-nul.plist", binary([bytes([0xD1, 1, 2]), utf16_text([0xE9, 0]), ascii_text(b"v")]))
write("ascii-text-with-nul.plist", binary([bytes([0xA1, 1]), ascii_text(b"a\0b")]))
write("xml-text-with-nul-byte.plist", b"<string>\0</string>")
# Latin-1 bytes: an ASCII-marked text in the binary form, a raw text in XML.
write("ascii-text-not-utf8.plist", binary([bytes([0xA1, 1]), ascii_text(b"r\xe9sum\xe9.txt")]))
write("xml-text-not-utf8.plist", b"<plist version=\"1.0\"><string>r\xe9sum\xe9.txt</string></plist>")
# A lone surrogate in UTF-16 has no UTF-8 form.
write("utf16-text-lone-surrogate.plist", binary([bytes([0xA1, 1]), utf16_text([0x61, 0xD800, 0x62])]))
# The XML reader turns an escaped lone surrogate into bytes that are not UTF-8.
write("xml-text-lone-surrogate-entity.plist", b"<plist version=\"1.0\"><string>a&#xD800;b</string></plist>")
# The same fault inside a keyed archive, as a task file would hold it.
write("utf16-text-with-nul.archive", archive("r\u00e9sum\u00e9\0.txt"))
