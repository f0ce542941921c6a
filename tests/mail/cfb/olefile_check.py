#!/usr/bin/env python3
"""Lists every stream of compound files as olefile reads them, strictly.

Usage: olefile_check.py FILE...
Prints one line per stream: FILE<TAB>path/of/stream<TAB>size<TAB>sha256.
Exit status 1 when olefile finds any defect of level DEFECT_INCORRECT or above.
"""
import hashlib
import sys

try:
    import olefile
except ImportError:  # an interpreter outside Debian's, with Debian's python3-olefile
    sys.path.append("/usr/lib/python3/dist-packages")
    import olefile

status = 0
for name in sys.argv[1:]:
    try:
        ole = olefile.OleFileIO(name, raise_defects=olefile.DEFECT_INCORRECT)
        for path in sorted(ole.listdir(streams=True, storages=False)):
            data = ole.openstream(path).read()
            print("%s\t%s\t%d\t%s" % (name, "/".join(path), len(data), hashlib.sha256(data).hexdigest()))
        ole.close()
    except Exception as e:  # any defect fails the check
        print("%s\tERROR\t%s" % (name, e))
        status = 1
sys.exit(status)
