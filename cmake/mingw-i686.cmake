# Toolchain: 32-bit x86 Windows (ia32) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_PREFIX i686-w64-mingw32)
set(QV_NODE_ARCH ia32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
