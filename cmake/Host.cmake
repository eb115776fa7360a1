# On this machine: the Windows sources against a stand-in for the few Win32
# calls they make, the command reader under the fuzzer, and the layout of
# every source checked.
add_subdirectory(tests/host)
add_subdirectory(tests/fuzz)
add_subdirectory(tests/style)
