# Toolchain: 64-bit x86 Windows (x64) with mingw-w64, from the same sources
# as the ia32 build.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_PREFIX x86_64-w64-mingw32)
set(QV_NODE_ARCH x64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
