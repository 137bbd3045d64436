# 32-bit x86 (Debian i386), run under qemu-i386-static like the other lanes
# (the kernel could run it natively; the emulator keeps the lanes alike).
set(QZ_CROSS_TRIPLET i686-linux-gnu)
set(QZ_CROSS_PROCESSOR i686)
set(QZ_CROSS_EMULATOR qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
