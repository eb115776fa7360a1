"""Rewrites a ZIP so its bytes depend only on what it holds.

CPack's ZIP writer stores each file's access and change times from the disk,
which no build can pin down. The copy made here keeps the names, order, modes
and contents, gives every entry the same given time, and stores no extra
fields.
    python3 normalize_zip.py ARCHIVE SECONDS_SINCE_1970
"""
import os
import sys
import time
import zipfile


def normalize(path, epoch):
    # ZIP times are local times with no zone: the UTC reading is the stable one.
    when = time.gmtime(max(epoch, 315532800))[:6]  # no earlier than 1980
    tmp = path + ".tmp"
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w") as dst:
        for old in src.infolist():
            new = zipfile.ZipInfo(old.filename, date_time=when)
            new.create_system = 3  # Unix, so the exe keeps its x bit
            new.external_attr = old.external_attr
            new.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(new, src.read(old), compresslevel=9)
    os.replace(tmp, path)


if __name__ == "__main__":
    normalize(sys.argv[1], int(sys.argv[2]))
