# 64-bit big-endian IBM Z (Debian s390x), run under qemu-s390x-static.
set(QZ_CROSS_TRIPLET s390x-linux-gnu)
set(QZ_CROSS_PROCESSOR s390x)
set(QZ_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
