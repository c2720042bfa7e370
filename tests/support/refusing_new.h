// Replaces the global operator new and delete for a test program that
// refuses allocations on purpose: counts the blocks alive and the calls
// since arming, and throws std::bad_alloc at the armed call. Include it in
// exactly one source file of the program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace refusing_new {

inline std::atomic<long> g_live{0};  // blocks from operator new not yet deleted
inline std::atomic<long> g_calls{0};  // operator new calls since arming
inline std::atomic<long> g_fail_at{0};  // the call that is refused; 0: none
inline std::atomic<bool> g_failed{false};

inline void* Allocate(size_t n) {
  if (g_fail_at.load() != 0 && g_calls.fetch_add(1) + 1 == g_fail_at.load()) {
    g_failed.store(true);
    throw std::bad_alloc();
  }
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  g_live.fetch_add(1);
  return p;
}

inline void Release(void* p) {
  if (p == nullptr) return;
  g_live.fetch_sub(1);
  std::free(p);
}

// Refuses the `at`-th allocation from now on (0: none), counting from 1.
inline void Arm(long at) {
  g_calls.store(0);
  g_failed.store(false);
  g_fail_at.store(at);
}

}  // namespace refusing_new

void* operator new(size_t n) { return refusing_new::Allocate(n); }
void* operator new[](size_t n) { return refusing_new::Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return refusing_new::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { refusing_new::Release(p); }
void operator delete[](void* p) noexcept { refusing_new::Release(p); }
void operator delete(void* p, size_t) noexcept { refusing_new::Release(p); }
void operator delete[](void* p, size_t) noexcept { refusing_new::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { refusing_new::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { refusing_new::Release(p); }
