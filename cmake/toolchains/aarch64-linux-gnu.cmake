# Cross build for 64-bit ARM (arm64), run under qemu-aarch64.
set(tavo_triplet aarch64-linux-gnu)
set(tavo_processor aarch64)
set(tavo_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
