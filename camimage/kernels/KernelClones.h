// The row kernels of this folder all take the same shape: input rows, then
// output rows, then `size_t n`, then parameters (scalars, a table). A kernel
// produces exactly n outputs, at [0, n) of the rows it is given; a stencil
// says in its comment which neighbours it reads (at [-1] and [n]), and its
// caller handles the picture's borders. Each is a plain function marked
// TAVO_KERNEL; the whole-picture code calling them stays plain code.
//
// Whether those kernels may carry target_clones copies (AVX2, AVX-512) picked
// at load time: only on x86-64 with GCC; never for Android, and never under
// ThreadSanitizer (TAVO_NO_CLONES), which breaks the load-time resolvers.
// Not with clang (the fuzz builds): its resolvers in a shared library read
// the CPU model that libgcc has not filled in yet, and chose the AVX-512
// copy on a CPU without AVX-512 (SIGILL in the first kernel called).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__ANDROID__) && !defined(TAVO_NO_CLONES)
#define TAVO_HAVE_CLONES 1
#else
#define TAVO_HAVE_CLONES 0
#endif

// Marks a kernel for those copies: AVX-512 (x86-64-v4), AVX2 and the baseline.
#if TAVO_HAVE_CLONES
#define TAVO_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TAVO_KERNEL
#endif

// Whether the kernels carry NEON intrinsics beside their plain loops (32-bit
// ARM with NEON). TAVO_NO_NEON builds the plain loops alone: the reference
// the NEON paths are tested against, bit for bit.
#if defined(__ARM_NEON) && !defined(TAVO_NO_NEON)
#define TAVO_HAVE_NEON 1
#else
#define TAVO_HAVE_NEON 0
#endif
