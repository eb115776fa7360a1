# Cross-compiles for 64-bit Windows with Debian's clang and lld, on the same
# MinGW-w64 headers, C runtime and libstdc++ as the MinGW-w64 GCC preset, and
# runs what it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# The same resource compiler as the GCC preset: the same version resource.
set(CMAKE_RC_COMPILER ${triple}-windres)

# clang finds the MinGW-w64 headers and C runtime in /usr/x86_64-w64-mingw32
# by itself, but not GCC's own folder: libgcc, libstdc++ and its headers. Ask
# the posix-thread GCC where it is (std::thread for GoogleTest), whatever its
# version.
execute_process(COMMAND ${triple}-g++-posix -print-libgcc-file-name
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${libgcc}")
  message(FATAL_ERROR "No ${triple}-g++-posix to take libstdc++ from: install g++-mingw-w64-x86-64 (scripts/install-deps.sh)")
endif()
get_filename_component(gcc_dir "${libgcc}" DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${triple}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc_dir}")
endforeach()
# libstdc++'s posix thread model calls winpthreads, which GCC's driver links
# and clang's does not: -lpthread after a -lstdc++ of its own, since clang
# puts its -lstdc++ after everything CMake gives it. Its driver adds kernel32,
# user32, advapi32 and shell32 itself, which is all these programs use.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++ -lpthread" CACHE STRING "Libraries every C++ program links")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each build tree gets its own Wine prefix, so test runs never share state.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine.sh;${CMAKE_BINARY_DIR}/wineprefix")
