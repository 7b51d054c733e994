# Cross-compilation for 64-bit Windows with MinGW-w64 (x86-64), posix thread
# model: the menu server and the 64-bit test shell extension, built from the
# same sources as the 32-bit plug-in (the root CMakeLists.txt drives this
# build tree itself). Its programs run only in a 64-bit Wine prefix.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
