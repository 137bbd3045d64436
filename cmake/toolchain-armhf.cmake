# 32-bit ARM (Debian armhf), run under qemu-arm-static.
set(QZ_CROSS_TRIPLET arm-linux-gnueabihf)
set(QZ_CROSS_PROCESSOR arm)
set(QZ_CROSS_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
