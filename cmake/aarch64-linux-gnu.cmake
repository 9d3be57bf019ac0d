# Cross build for ARM64 Linux with Debian's aarch64-linux-gnu toolchain
# (g++-aarch64-linux-gnu). The programs it makes run here under qemu-user
# (qemu-aarch64), which finds the target's loader and libraries in the cross
# sysroot that the toolchain packages install.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(VORL_AARCH64_SYSROOT /usr/aarch64-linux-gnu
    CACHE PATH "Root of the target's loader and libraries, for the emulator")
set(CMAKE_FIND_ROOT_PATH ${VORL_AARCH64_SYSROOT})
# Programs are the build machine's; libraries, headers and packages the target's,
# so that the build machine's GoogleTest or libdeflate is never picked up.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the test programs through this.
find_program(VORL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VORL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORL_QEMU_AARCH64} -L ${VORL_AARCH64_SYSROOT})
endif()

# pkg-config looks in the sysroot alone: the build machine's libraries (its
# libdeflate, say) do not link into a program for the target.
set(ENV{PKG_CONFIG_LIBDIR} ${VORL_AARCH64_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
