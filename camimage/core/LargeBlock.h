// Array storage for pictures and whole files. Large blocks are advised for
// transparent huge pages before their first touch: at camera sizes, faulting
// in 4 KiB pages one by one costs more than decoding into them. Storage still
// comes from array new and goes back with array delete; nothing is kept.
// Internal to the library (hidden symbols).
#pragma once

#include <cstddef>

namespace TavoCamImgSDK {

// Blocks from this size up are advised.
constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// new unsigned char[n], advised for huge pages when large. Throws
// std::bad_alloc like the new-expression.
unsigned char* NewBlock(size_t n);

// Asks for transparent huge pages on the 2 MiB-aligned part of [p, p + n).
// A hint: where the kernel refuses it or has none, nothing changes.
void AdviseHugePages(void* p, size_t n);

}  // namespace TavoCamImgSDK
