"""The signed release, end to end: a throwaway code-signing certificate made
with openssl, a build of this project that signs main2.exe with it, and what
a user of the release checks.

    signing_test.py setup WORK SOURCE TOOLCHAIN [DEMO_EXE]
        certificates, a signing build in WORK/build and its package; the
        signed exe beside a copy of the demo in WORK/run; copies with one
        fault each
    signing_test.py verify WORK
        osslsigncode accepts the signature against its certificate only,
        and only on the bytes that were signed
    signing_test.py package WORK
        the ZIP and the npm package hold the signed exe, and SHA256SUMS
        their sums and those of the programs in the ZIP
    signing_test.py wrong-password WORK SOURCE TOOLCHAIN
        a signing that fails fails the build, every time, and leaves no
        file under the signed exe's name, nor a package
"""
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

import pefile

PASSWORD = "throwaway-pass-4711"
SIGNED = os.path.join("build", "signed", "main2.exe")
failures = []


def run(cmd, env=None, cwd=None):
    """Runs cmd; returns (exit status, stdout and stderr together)."""
    p = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       universal_newlines=True)
    return p.returncode, p.stdout


def must(cmd, **kw):
    rc, out = run(cmd, **kw)
    if rc:
        sys.exit("failed (%d): %s\n%s" % (rc, " ".join(cmd), out))
    return out


def expect(ok, what):
    print("%s %s" % ("ok  " if ok else "FAIL", what))
    if not ok:
        failures.append(what)


def make_certificate(work, name):
    """A self-signed code-signing certificate, name.pem, and name.p12 with its
    key under PASSWORD."""
    key, pem, p12 = (os.path.join(work, name + ext) for ext in (".key", ".pem", ".p12"))
    must(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
          "-subj", "/CN=main2 test signer " + name, "-keyout", key, "-out", pem,
          "-addext", "keyUsage=critical,digitalSignature",
          "-addext", "extendedKeyUsage=codeSigning", "-addext", "basicConstraints=CA:FALSE"])
    must(["openssl", "pkcs12", "-export", "-inkey", key, "-in", pem, "-out", p12,
          "-passout", "pass:" + PASSWORD])
    return pem, p12


def configure(work, source, toolchain, p12):
    """A build tree of just the release: no GoogleTest, so no tests."""
    build = os.path.join(work, "build")
    must(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
          "-DCMAKE_TOOLCHAIN_FILE=" + toolchain, "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON",
          "-DGOOGLETEST_SOURCE_DIR=" + os.path.join(work, "no-googletest"),
          "-DHOTKEY_SIGN_PKCS12=" + p12])
    return build


def build(tree, password):
    env = dict(os.environ)
    env.pop("HOTKEY_SIGN_PASSWORD", None)
    if password is not None:
        env["HOTKEY_SIGN_PASSWORD"] = password
    # VERBOSE shows every command the build runs, as a CI log would.
    return run(["cmake", "--build", tree, "--target", "main2_signed", "npm_package", "--", "VERBOSE=1"], env=env)


def flipped_code_byte(src, dst):
    pe = pefile.PE(src)
    text = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".text")
    data = bytearray(pe.__data__)
    pe.close()
    data[text.PointerToRawData + text.SizeOfRawData // 2] ^= 0x01
    with open(dst, "wb") as f:
        f.write(data)


def setup(work, source, toolchain, demo=""):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    _, p12 = make_certificate(work, "ours")
    make_certificate(work, "stranger")
    tree = configure(work, source, toolchain, p12)
    rc, out = build(tree, PASSWORD)
    if rc:
        sys.exit("the signing build failed:\n" + out)
    must(["cpack"], cwd=tree)
    signed = os.path.join(work, SIGNED)
    # The caller programs start the main2.exe that sits beside them.
    os.makedirs(os.path.join(work, "run"))
    shutil.copy(signed, os.path.join(work, "run", "main2.exe"))
    if demo:
        shutil.copy(demo, os.path.join(work, "run", "demo.exe"))
    flipped_code_byte(signed, os.path.join(work, "flipped.exe"))
    shutil.copy(signed, os.path.join(work, "appended.exe"))
    with open(os.path.join(work, "appended.exe"), "ab") as f:
        f.write(b"\0" * 8)


def verify(work):
    def at(name):
        return os.path.join(work, name)

    # case                                   file             trusted certificate  accepted
    cases = [
        ("signed, against its own certificate", SIGNED, "ours.pem", True),
        ("signed, against another certificate", SIGNED, "stranger.pem", False),
        ("one byte of its code flipped", "flipped.exe", "ours.pem", False),
    ]
    for what, exe, ca, want in cases:
        rc, out = run(["osslsigncode", "verify", "-CAfile", at(ca), "-in", at(exe)])
        accepted = rc == 0 and "Signature verification: ok" in out
        expect(accepted == want, "%s: %s" % (what, "accepted" if accepted else "rejected"))
        if accepted != want:
            print(out)


def package(work):
    tree = os.path.join(work, "build")
    with open(os.path.join(work, SIGNED), "rb") as f:
        signed = f.read()
    with open(os.path.join(tree, "bin", "main2.exe"), "rb") as f:
        unsigned = f.read()
    expect(signed != unsigned, "the signed exe differs from the unsigned one")
    zips = [n for n in os.listdir(os.path.join(tree, "package")) if n.endswith(".zip")]
    expect(len(zips) == 1, "one ZIP in the package folder: %s" % zips)
    with zipfile.ZipFile(os.path.join(tree, "package", zips[0])) as z:
        shipped = [z.read(n) for n in z.namelist() if n.endswith("/main2.exe")]
        # Its programs, under their paths below its top folder: main2.exe, linux-x64/main2, linux-arm64/main2.
        programs = [n.split("/", 1)[1] for n in z.namelist() if n.endswith("/main2.exe") or n.endswith("/main2")]
    expect(shipped == [signed], "the ZIP's main2.exe is the signed one")
    expect(sorted(programs) == ["linux-arm64/main2", "linux-x64/main2", "main2.exe"],
           "the ZIP holds main2.exe and the Linux programs: %s" % programs)
    tgzs = [n for n in os.listdir(os.path.join(tree, "package")) if n.endswith(".tgz")]
    expect(len(tgzs) == 1, "one npm package in the package folder: %s" % tgzs)
    with tarfile.open(os.path.join(tree, "package", tgzs[0])) as t:
        shipped = [t.extractfile(m).read() for m in t.getmembers() if m.name == "package/bin/win32-x64/main2.exe"]
    expect(shipped == [signed], "the npm package's bin/win32-x64/main2.exe is the signed one")
    with open(os.path.join(tree, "package", "SHA256SUMS")) as f:
        listed = sorted(line.split()[1] for line in f if line.strip())
    expect(listed == sorted(zips + tgzs + programs),
           "SHA256SUMS lists the ZIP, the programs in it and the npm package: %s" % listed)
    # The programs it lists are beside it, taken out of the ZIP: the exe there is the signed one too.
    rc, out = run(["sha256sum", "-c", "SHA256SUMS"], cwd=os.path.join(tree, "package"))
    expect(rc == 0, "SHA256SUMS holds their sums: " + out.strip())
    with open(os.path.join(tree, "package", "main2.exe"), "rb") as f:
        expect(f.read() == signed, "the main2.exe beside SHA256SUMS is the signed one")


def wrong_password(work, source, toolchain):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    _, p12 = make_certificate(work, "ours")
    tree = configure(work, source, toolchain, p12)
    signed = os.path.join(work, SIGNED)
    # A good signing first: its file must not survive a failed one either.
    rc, out = build(tree, PASSWORD)
    if rc or not os.path.exists(signed):
        sys.exit("the signing build failed:\n" + out)
    cases = [("a wrong password", "wrong-password-0815"), ("no password at all", None)]
    for what, password in cases:
        # A new certificate file makes the build sign again.
        os.utime(p12)
        for attempt in ("first build", "second build"):
            rc, out = build(tree, password)
            name = "%s, %s" % (what, attempt)
            expect(rc != 0, name + ": the build fails")
            expect("main2.exe NOT signed" in out, name + ": it says main2.exe is not signed")
            expect(not os.path.exists(signed) and not os.path.exists(signed + ".signing"),
                   name + ": no file under the signed exe's name")
            if password:
                expect(password not in out, name + ": the password is nowhere in the verbose build log")
        rc, out = run(["cpack"], cwd=tree)
        folder = os.path.join(tree, "package")
        zips = [n for n in os.listdir(folder) if n.endswith(".zip")] if os.path.isdir(folder) else []
        expect(rc != 0 and not zips, what + ": cpack fails and makes no ZIP")


def main(argv):
    mode, work = argv[0], argv[1]
    if mode == "setup":
        setup(work, *argv[2:5])
    elif mode == "verify":
        verify(work)
    elif mode == "package":
        package(work)
    elif mode == "wrong-password":
        wrong_password(work, *argv[2:4])
    else:
        sys.exit(__doc__)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
