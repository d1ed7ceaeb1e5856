# Shared by the mingw-w64 toolchain files: everything but the target. The
# including file sets QV_MINGW_PREFIX (the tools' prefix), QV_NODE_ARCH (the
# architecture as Node.js names it, prebuilds/win32-<arch>) and
# CMAKE_SYSTEM_PROCESSOR. Posix thread model (std::thread and std::mutex),
# everything of the compiler's runtime linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_PREFIX}-windres)
set(CMAKE_STRIP ${QV_MINGW_PREFIX}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows executables run under Wine when ctest starts them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
