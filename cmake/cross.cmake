# A cross build for Debian's cross compilers (g++-<triplet>), whose programs
# and tests run under the user-mode emulator qemu-<arch>-static with the
# cross C library as their root (-L), not through binfmt_misc. Included by
# the toolchain files beside it, which name QZ_CROSS_TRIPLET, the processor
# and the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QZ_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${QZ_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QZ_CROSS_TRIPLET}-g++)

set(QZ_CROSS_SYSROOT /usr/${QZ_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QZ_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QZ_CROSS_EMULATOR_PROGRAM ${QZ_CROSS_EMULATOR} REQUIRED)
# The C library and its companions come from the sysroot: without
# LD_LIBRARY_PATH the loader reads the machine's own /etc/ld.so.cache, which on
# x86-64 with libc6-i386 pairs the sysroot's ld.so with /lib32/libc.so.6 of
# another build, and a forked child then loops for ever in fork's clean-up.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QZ_CROSS_EMULATOR_PROGRAM} -L ${QZ_CROSS_SYSROOT} -E LD_LIBRARY_PATH=/lib)
