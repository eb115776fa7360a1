# The Linux helper and everything that runs it under Xvfb.
add_subdirectory(src/linux)
