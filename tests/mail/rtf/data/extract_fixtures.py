#!/usr/bin/env python3
"""Extract compressed-RTF values from corpus messages into small test fixtures.

Usage: extract_fixtures.py [SHARED_DIR]   (default: ../shared beside the checkout)

For each message listed below, writes NAME.bin (the PR_RTF_COMPRESSED value, as stored)
and one row of fixtures.tsv: name, raw size, length and sha256 of the decompressed RTF,
and what it encapsulates. The decompressed RTF and its facts come from the independent
msgdump reader in SHARED_DIR/tools, not from our own code.

rtf/ and html/ beside it hold starting inputs for the fuzz targets: a few of these values
decompressed (by msgdump), and the HTML our decoder took out of two of them.
"""
import hashlib
import os
import sys
import types

sys.path.append("/usr/lib/python3/dist-packages")
import olefile  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../../../../../shared")

# fixture name -> corpus message
MESSAGES = {
    "plain-text-unicode": "plain-text-unicode.msg",
    "cyrillic-cp1251-fromtext": "cyrillic-ansi-cp1251-to-cc.msg",
    "rtf-html-three-images": "rtf-html-three-images.msg",
    "sent-unicode-html": "sent-unicode-to3-cc3-bcc2.msg",
    "rtf-native-with-text": "rtf-native-with-text.msg",
    "task-native": "task.msg",
    "chinese-cp950-native": "chinese-ansi-cp950-unaligned.msg",
    "japanese-cp932-html": "japanese-ansi-cp932.msg",
    "appointment-cp932-native": "appointment-recurring-exceptions.msg",
}


def load_msgdump():
    path = os.path.join(SHARED, "tools", "msgdump")
    module = types.ModuleType("msgdump")
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def main():
    msgdump = load_msgdump()
    rows = ["# name\traw_size\tdecompressed_length\tsha256\tencapsulates"]
    for name, msg in MESSAGES.items():
        ole = olefile.OleFileIO(os.path.join(SHARED, "corpus", "msg", msg))
        value = ole.openstream("__substg1.0_10090102").read()
        ole.close()
        rtf, info = msgdump.decompress_rtf(value)
        assert info["crc_ok"], name
        summary = msgdump.rtf_summary(value)
        with open(os.path.join(HERE, name + ".bin"), "wb") as out:
            out.write(value)
        rows.append("\t".join([name, str(info["raw_size"]), str(len(rtf)),
                               hashlib.sha256(rtf).hexdigest(),
                               summary["encapsulates"] or "native"]))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
