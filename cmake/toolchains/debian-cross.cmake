# Shared part of the cross toolchain files: Debian's <triplet> toolchain and
# multiarch libraries; binaries run under <qemu> (ctest, try_run) with the
# host's multiarch root. The including file sets tavo_triplet, tavo_processor
# and tavo_qemu first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tavo_processor})
set(CMAKE_C_COMPILER ${tavo_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${tavo_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${tavo_triplet})
# "-L /": the cross toolchain's own sysroot loader crashes threaded programs
# next to the multiarch C library, so everything comes from the host's /.
set(CMAKE_CROSSCOMPILING_EMULATOR ${tavo_qemu};-L;/)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${tavo_triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
