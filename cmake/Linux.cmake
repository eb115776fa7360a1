# The Linux helper and everything that runs it under Xvfb.
add_subdirectory(src/linux)
# The Linux bench and the report step that both platforms' runs meet in.
add_subdirectory(bench)
