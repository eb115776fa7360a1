# Cross-compiles the Linux program for 64-bit Arm with Debian's
# aarch64-linux-gnu GCC against the arm64 libraries multiarch installs
# beside the host's, and runs what it builds under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 .pc files alone, so pkg-config names no host library.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The tests run it, and their arm64 programs, under qemu-aarch64.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/qemu.sh;${CMAKE_BINARY_DIR}")
