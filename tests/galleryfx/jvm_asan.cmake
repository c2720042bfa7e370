# A JVM can load our ASan-built libraries when the ASan runtime comes first
# (LD_PRELOAD) and leaves SIGSEGV to the JVM, which uses it for null checks
# and safepoints. Leak checking stays off: the JVM never frees much at exit.
# Sets GALLERYFX_JVM_ASAN_ENV, or leaves it empty when no shared ASan runtime
# is found (the JVM test is then not registered).
set(GALLERYFX_JVM_ASAN_ENV)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_asan_name libasan.so)
else()
  set(_asan_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_asan_name}
                OUTPUT_VARIABLE _asan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${_asan_rt}" AND EXISTS "${_asan_rt}")
  set(GALLERYFX_JVM_ASAN_ENV
    "LD_PRELOAD=${_asan_rt}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
