#!/bin/sh
# Runs a command of the arm64 build, an arm64 program or a script of the
# host's, with every process of it preloading exec_qemu
# (tests/linux/qemu): each arm64 program it starts, the first one too,
# runs under qemu-aarch64, where this kernel would not run it at all.
#   qemu.sh BUILD_DIR COMMAND [ARGS...]
build="$1"
shift
export LD_PRELOAD="$build/exec_qemu/\$PLATFORM/libexec_qemu.so${LD_PRELOAD:+ $LD_PRELOAD}"
# env is the first with it preloaded: its exec starts COMMAND.
exec env -- "$@"
