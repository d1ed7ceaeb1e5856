# Toolchain: 64-bit x86 Windows (x64) with mingw-w64, posix thread model
# (std::thread and std::mutex), everything of the compiler's runtime linked
# statically. The same sources as the i686 build; only the target differs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows executables run under Wine when ctest starts them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The tools' prefix and the architecture as Node.js names it (prebuilds/win32-<arch>).
set(QV_MINGW_PREFIX x86_64-w64-mingw32)
set(QV_NODE_ARCH x64)
