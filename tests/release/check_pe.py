"""Reads a built exe and checks what a careful user will look for before
shipping it: the format, the imports, no symbols, the hardening flags, the
sections, no time stamp or build path, the version resource, and the
Authenticode signature if there is one (required with --signed).

    check_pe.py EXE --version X.Y.Z [--signed] [--forbid TEXT]...

Prints one line per property with the value read from the file, and ends
with status 1 if any property does not hold. Needs pefile (Debian's
python3-pefile, seen by /usr/bin/python3).
"""
import argparse
import os
import sys

try:
    import pefile
except ImportError:
    sys.exit("check_pe.py: no pefile module: install Debian's python3-pefile "
             "(scripts/install-deps.sh) and run this with /usr/bin/python3")

ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}
# Where a build-machine path would start, whoever built it.
PATH_ROOTS = ["/home/", "/root/", "/tmp/", "/usr/src/", "/Users/", "\\Users\\"]

DLL = pefile.DLL_CHARACTERISTICS
SCN = pefile.SECTION_CHARACTERISTICS


def section_name(s):
    return s.Name.rstrip(b"\0").decode("ascii", "replace")


def check(path, version, forbidden, signed=False):
    """Returns (property, ok, value or reason) for every property."""
    try:
        pe = pefile.PE(path)
    except (pefile.PEFormatError, OSError) as e:
        return [("format", False, "not a PE file (%s)" % e)]
    results = []

    def add(prop, ok, text):
        results.append((prop, bool(ok), text))

    machine = pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine, hex(pe.FILE_HEADER.Machine))
    kind = {0x10B: "PE32", 0x20B: "PE32+"}.get(pe.OPTIONAL_HEADER.Magic, hex(pe.OPTIONAL_HEADER.Magic))
    ok = kind == "PE32+" and machine == "IMAGE_FILE_MACHINE_AMD64"
    add("format", ok, "%s, %s%s" % (kind, machine, "" if ok else "; want PE32+, IMAGE_FILE_MACHINE_AMD64"))

    sub = pe.OPTIONAL_HEADER.Subsystem
    ok = sub == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
    add("subsystem", ok, "%s%s" % (pefile.SUBSYSTEM_TYPE.get(sub, sub), "" if ok else "; want IMAGE_SUBSYSTEM_WINDOWS_GUI"))

    dlls = [e.dll.decode("ascii", "replace") for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    dlls += [e.dll.decode("ascii", "replace") + " (delay-loaded)"
             for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    others = [d for d in dlls if d.lower() not in ALLOWED_DLLS]
    add("imports", not others,
        ", ".join(dlls) + ("; not allowed: " + ", ".join(others) if others else ""))

    fh = pe.FILE_HEADER
    debug = [section_name(s) for s in pe.sections if section_name(s).startswith((".debug", "/"))]
    if fh.PointerToSymbolTable or fh.NumberOfSymbols or debug:
        add("stripped", False, "%d symbols%s" % (fh.NumberOfSymbols, ", debug sections " + ", ".join(debug) if debug else ""))
    else:
        add("stripped", True, "no symbol table, no debug sections")

    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    for name in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"):
        bit = DLL["IMAGE_DLLCHARACTERISTICS_" + name]
        add(name, flags & bit, "set" if flags & bit else "not set in DllCharacteristics (0x%04x)" % flags)

    reloc_dir = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    relocs = [s for s in pe.sections if section_name(s) == ".reloc" and s.SizeOfRawData]
    stripped = pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
    if relocs and reloc_dir.Size and not stripped:
        add("relocations", True, ".reloc section, %d bytes of base relocations" % reloc_dir.Size)
    else:
        add("relocations", False, "no relocation section (%s), so ASLR cannot move the image" %
            ("relocations stripped" if stripped else "no .reloc section" if not relocs
             else "empty relocation directory"))

    write, execute, shared = (SCN["IMAGE_SCN_MEM_" + n] for n in ("WRITE", "EXECUTE", "SHARED"))
    wx = [section_name(s) for s in pe.sections
          if s.Characteristics & write and s.Characteristics & execute]
    add("writable-code", not wx,
        "sections both writable and executable: " + ", ".join(wx) if wx else "no section both writable and executable")
    ws = [section_name(s) for s in pe.sections
          if s.Characteristics & write and s.Characteristics & shared]
    add("shared-writable", not ws,
        "shared writable sections: " + ", ".join(ws) if ws else "no shared writable section")

    stamps = {"file header": pe.FILE_HEADER.TimeDateStamp}
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        stamps["resource directory"] = pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        stamps["export directory"] = pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp
    for i, d in enumerate(getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])):
        stamps["debug entry %d" % i] = d.struct.TimeDateStamp
    for info in getattr(pe, "VS_FIXEDFILEINFO", [])[:1]:
        stamps["version file date"] = info.FileDateMS << 32 | info.FileDateLS
    set_stamps = ["%s 0x%x" % kv for kv in stamps.items() if kv[1]]
    add("timestamp", not set_stamps,
        "time stamps found: " + ", ".join(set_stamps) if set_stamps else "all zero (" + ", ".join(stamps) + ")")

    data = pe.__data__[:]
    haystack = data.lower()
    leaks = []
    for text in list(forbidden) + PATH_ROOTS:
        if len(text) < 3:  # too short to tell from chance bytes
            continue
        for form in {text, text.replace("/", "\\"), text.replace("\\", "/")}:
            for enc in ("utf-8", "utf-16-le"):
                if form.lower().encode(enc) in haystack:
                    leaks.append(repr(form) + (" (UTF-16)" if enc != "utf-8" else ""))
    add("build-paths", not leaks,
        "found " + ", ".join(sorted(set(leaks))) if leaks else
        "none of %d build-machine paths and names found" % len([t for t in forbidden if len(t) >= 3]))

    add(*check_version(pe, version))
    add(*check_signature(pe, len(data), signed))
    return results


WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


def check_signature(pe, file_size, required):
    """The certificate table (the security directory) holds the Authenticode
    signature. Its address is a file offset, and the signature covers the
    file up to it: anything after it is unsigned, so it must end the file."""
    sec = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if not sec.VirtualAddress and not sec.Size:
        return "signature", not required, "unsigned (no certificate table)" + ("; want a signature" if required else "")
    start, end = sec.VirtualAddress, sec.VirtualAddress + sec.Size
    if not sec.VirtualAddress or not sec.Size or end > file_size:
        return "signature", False, "certificate table at %d, %d bytes, in a file of %d bytes" % (start, sec.Size, file_size)
    if end != file_size:
        return "signature", False, ("certificate table ends at %d but the file at %d: %d bytes after it that no "
                                    "signature covers" % (end, file_size, file_size - end))
    length = pe.get_dword_from_offset(start)
    revision = pe.get_word_from_offset(start + 4)
    kind = pe.get_word_from_offset(start + 6)
    if revision != WIN_CERT_REVISION_2_0 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA or not 8 < length <= sec.Size:
        return "signature", False, "certificate table holds no PKCS#7 signature (length %d, revision 0x%x, type %d)" % (
            length, revision, kind)
    return "signature", True, "Authenticode PKCS#7 signature, %d bytes at %d, ending the file" % (length, start)


def check_version(pe, version):
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return "version", False, "no VERSIONINFO resource"
    parts = [int(p) for p in version.split(".")]
    parts += [0] * (4 - len(parts))
    want = (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
    fixed = pe.VS_FIXEDFILEINFO[0]

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for info in pe.FileInfo[0] if hasattr(pe, "FileInfo") else []:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    found = {
        "file version": dotted(fixed.FileVersionMS, fixed.FileVersionLS),
        "product version": dotted(fixed.ProductVersionMS, fixed.ProductVersionLS),
        "FileVersion": strings.get("FileVersion", ""),
        "ProductVersion": strings.get("ProductVersion", ""),
        "FileDescription": strings.get("FileDescription", ""),
        "OriginalFilename": strings.get("OriginalFilename", ""),
    }
    wrong = []
    if (fixed.FileVersionMS, fixed.FileVersionLS) != want:
        wrong.append("file version")
    if (fixed.ProductVersionMS, fixed.ProductVersionLS) != want:
        wrong.append("product version")
    for key in ("FileVersion", "ProductVersion"):
        if found[key] != version:
            wrong.append(key)
    for key in ("FileDescription", "OriginalFilename"):
        if not found[key]:
            wrong.append(key)
    text = ", ".join("%s %r" % kv for kv in found.items())
    if wrong:
        return "version", False, "want %s; wrong or missing: %s; found %s" % (version, ", ".join(wrong), text)
    return "version", True, text


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("exe")
    ap.add_argument("--version", required=True, help="the project version, X.Y.Z")
    ap.add_argument("--signed", action="store_true", help="the exe must carry an Authenticode signature")
    ap.add_argument("--forbid", action="append", default=[],
                    help="a path or name of the build machine that must not appear")
    args = ap.parse_args(argv)
    results = check(args.exe, args.version, args.forbid, args.signed)
    name = os.path.basename(args.exe)
    for prop, ok, text in results:
        print("%s: %s %s: %s" % (name, "ok  " if ok else "FAIL", prop, text))
    return 0 if all(ok for _, ok, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
