#!/usr/bin/env python3
"""Looks into zip files for the tests, through Python's zipfile.

Output, one line per file given: {"bad": null, or the first member whose CRC fails (zipfile's
testzip), "members": {name: {"size": ..., "compressed": ..., "digest": SHA-256 of the inflated
content, "zip64": whether the member's local header carries the Zip64 extra field, "local":
[size, compressed] as a reader takes them from the local header}}}. A file zipfile cannot open
gives {"error": ...}.
"""
import hashlib
import json
import struct
import sys
import zipfile

LOCAL_HEADER = 0x04034B50
ZIP64_EXTRA = 0x0001


def local_sizes(data, offset):
    """Whether the local header at offset has the Zip64 extra field, and the sizes it gives: its
    own 32-bit fields, or the extra field's where those say 0xFFFFFFFF."""
    if struct.unpack_from("<I", data, offset)[0] != LOCAL_HEADER:
        raise ValueError("no local header at %d" % offset)
    compressed, size, name_length, extra_length = struct.unpack_from("<IIHH", data, offset + 18)
    start = offset + 30 + name_length
    extra = data[start:start + extra_length]
    at = 0
    while at + 4 <= len(extra):
        tag, length = struct.unpack_from("<HH", extra, at)
        if tag == ZIP64_EXTRA and length >= 16:
            big_size, big_compressed = struct.unpack_from("<QQ", extra, at + 4)
            if size == 0xFFFFFFFF:
                size = big_size
            if compressed == 0xFFFFFFFF:
                compressed = big_compressed
            return True, [size, compressed]
        at += 4 + length
    return False, [size, compressed]


def look(path):
    with open(path, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as archive:
        members = {}
        for info in archive.infolist():
            members[info.filename] = {
                "size": info.file_size,
                "compressed": info.compress_size,
                "digest": hashlib.sha256(archive.read(info)).hexdigest(),
            }
            members[info.filename]["zip64"], members[info.filename]["local"] = local_sizes(
                data, info.header_offset)
        return {"bad": archive.testzip(), "members": members}


def main():
    for path in sys.argv[1:]:
        try:
            result = look(path)
        except Exception as error:  # the test reports it against the file
            result = {"error": "%s: %s" % (type(error).__name__, error)}
        json.dump(result, sys.stdout, sort_keys=True)
        sys.stdout.write("\n")


if __name__ == "__main__":
    main()
