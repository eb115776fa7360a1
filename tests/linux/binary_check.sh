#!/usr/bin/env bash
# Checks that a Linux program runs where an Electron app does: it needs no
# symbol newer than glibc 2.34, and no library but libc and xcb's (no C++
# runtime). Prints what it found. OBJDUMP and READELF name binutils that
# read the program's arch (the host's by default).
#   binary_check.sh PROGRAM
set -uo pipefail
program="$1"
status=0

highest="$("${OBJDUMP:-objdump}" -T "$program" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -1)"
echo "$program needs glibc ${highest:-none}"
if [ -z "$highest" ] || [ "$(printf '%s\n2.34\n' "$highest" | sort -V | tail -1)" != "2.34" ]; then
    echo "  newer than 2.34: it would not start on the oldest distributions an Electron app supports"
    status=1
fi

needed="$("${READELF:-readelf}" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)"
echo "$program links: $(echo $needed)"
for library in $needed; do
    case "$library" in
    libc.so.6 | libxcb.so.1 | libxcb-*.so.*) ;;
    *)
        echo "  $library: only libc and xcb's libraries may be needed"
        status=1
        ;;
    esac
done
exit $status
