# Cross build for 32-bit ARM (armhf), run under qemu-arm.
set(tavo_triplet arm-linux-gnueabihf)
set(tavo_processor arm)
set(tavo_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# The phone's ARMv7 cores have NEON (Debian's armhf default leaves it out).
set(CMAKE_C_FLAGS_INIT "-mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
