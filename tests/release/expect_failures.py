"""Runs the PE check and passes only if it fails on exactly the given
properties (comma-separated; empty: it must pass), each with its message.
    expect_failures.py PROPS -- check_pe.py EXE [args...]
"""
import subprocess
import sys

want = set(p for p in sys.argv[1].split(",") if p)
assert sys.argv[2] == "--", "usage: expect_failures.py PROPS -- check_pe.py ..."
run = subprocess.run([sys.executable] + sys.argv[3:], stdout=subprocess.PIPE, universal_newlines=True)
print(run.stdout, end="")
failed = set()
for line in run.stdout.splitlines():
    _, sep, rest = line.partition(": FAIL ")
    if sep:
        failed.add(rest.split(":", 1)[0])
errors = []
if failed != want:
    errors.append("failed on {%s}, want {%s}" % (", ".join(sorted(failed)), ", ".join(sorted(want))))
if run.returncode != (1 if want else 0):
    errors.append("exit status %d, want %d" % (run.returncode, 1 if want else 0))
for e in errors:
    print("expect_failures: " + e)
sys.exit(1 if errors else 0)
