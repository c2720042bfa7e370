// Whether pixel kernels may carry target_clones copies (AVX2, AVX-512) picked
// at load time. Only on x86-64 with GCC or clang; never for Android, and never
// under ThreadSanitizer (TAVO_NO_CLONES), which breaks the load-time resolvers.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__ANDROID__) && !defined(TAVO_NO_CLONES)
#define TAVO_HAVE_CLONES 1
#else
#define TAVO_HAVE_CLONES 0
#endif
