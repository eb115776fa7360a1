# The helper's sources, listed once for every target that builds them: what
# both programs share, and each platform's own.
set(MAIN2_SHARED_SOURCES src/arguments.cpp src/command.cpp src/output.cpp)
set(MAIN2_WINDOWS_SOURCES src/windows/main2.cpp src/windows/serve.cpp src/windows/stdout.cpp ${MAIN2_SHARED_SOURCES})
set(MAIN2_LINUX_SOURCES src/linux/main2.cpp src/linux/serve.cpp src/linux/stdout.cpp src/linux/hotkeys.cpp
  src/linux/grab.cpp src/linux/keyboard.cpp src/linux/keys.cpp src/linux/portal.cpp src/linux/portal_session.cpp src/linux/portal_text.cpp src/linux/sdbus.cpp src/core.cpp src/replies.cpp ${MAIN2_SHARED_SOURCES})
list(TRANSFORM MAIN2_SHARED_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
list(TRANSFORM MAIN2_WINDOWS_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
list(TRANSFORM MAIN2_LINUX_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
