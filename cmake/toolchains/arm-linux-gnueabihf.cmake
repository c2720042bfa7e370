# Cross build with Debian's arm-linux-gnueabihf toolchain and multiarch libraries;
# binaries run under qemu-arm (ctest, try_run) with the host's multiarch root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# "-L /": the cross toolchain's own sysroot loader crashes threaded programs
# next to the multiarch C library, so everything comes from the host's /.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The phone's ARMv7 cores have NEON (Debian's armhf default leaves it out).
set(CMAKE_C_FLAGS_INIT "-mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
