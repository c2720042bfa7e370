#include "core/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace TavoCamImgSDK {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHugePage - 1);
  // Only whole huge pages inside the block: the advice splits the mapping
  // there and must not reach memory the block does not own.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

unsigned char* NewBlock(size_t n) {
  unsigned char* p = new unsigned char[n];
  if (n >= kLargeBlockBytes) AdviseHugePages(p, n);
  return p;
}

}  // namespace TavoCamImgSDK
