// Large pixel and file storage is advised for transparent huge pages. The
// advice shows in /proc/self/smaps as the "hg" flag of the mapping that holds
// the block; where the kernel does not show it (no THP, qemu) the tests skip.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "Bitmap.h"
#include "Buffer.h"
#include "FileReader.h"
#include "YUVutils.h"
#include "temp_dir.h"

namespace TavoCamImgSDK {
namespace {

struct Mapping {
  bool found = false;
  bool advised = false;  // "hg" among the VmFlags
  int thp_eligible = -1;  // THPeligible, -1 when not reported
};

// The smaps entry of the mapping that contains addr.
Mapping MappingOf(const void* addr) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
  std::ifstream smaps("/proc/self/smaps");
  Mapping m;
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      if (inside) break;
      inside = begin <= a && a < end;
      m.found = m.found || inside;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("THPeligible:", 0) == 0) m.thp_eligible = std::stoi(line.substr(12));
    if (line.rfind("VmFlags:", 0) == 0) m.advised = (line + " ").find(" hg ") != std::string::npos;
  }
  return m;
}

// What the same madvise shows on a mapping of our own: whether advice is
// visible at all here, and whether advised memory is eligible for huge pages.
Mapping Probe() {
  constexpr size_t kSpan = size_t{8} << 20;
  Mapping m;
  void* p = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return m;
  const uintptr_t huge = uintptr_t{2} << 20;
  auto* inner = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1));
  if (madvise(inner, huge, MADV_HUGEPAGE) == 0) m = MappingOf(inner);
  munmap(p, kSpan);
  return m;
}

class LargeBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = Probe();
    if (!probe_.advised) GTEST_SKIP() << "huge-page advice is not visible on this system";
  }
  // The middle of a block of several MiB lies in its advised part.
  void ExpectAdvised(const unsigned char* p, size_t n, const char* what) const {
    ASSERT_NE(p, nullptr) << what;
    const Mapping m = MappingOf(p + n / 2);
    ASSERT_TRUE(m.found) << what;
    EXPECT_TRUE(m.advised) << what;
    if (probe_.thp_eligible == 1) {
      EXPECT_EQ(m.thp_eligible, 1) << what;
    }
  }
  Mapping probe_;
  tavotest::TempDir dir;
};

TEST_F(LargeBlockTest, FullSizePicturesAreAdvised) {
  Bitmap rgba(4000, 3000, ClrFmt_RGBA);
  std::memset(rgba.GetDataAddr(), 0x40, static_cast<size_t>(rgba.GetSize()));
  ExpectAdvised(rgba.GetDataAddrReadOnly(), static_cast<size_t>(rgba.GetSize()), "owning bitmap");

  std::unique_ptr<Bitmap> clone(rgba.Clone());
  ExpectAdvised(clone->GetDataAddrReadOnly(), static_cast<size_t>(clone->GetSize()), "Clone");

  Bitmap* clip = nullptr;
  ASSERT_EQ(rgba.Clip(TavoCamImgRect{0, 0, 4000, 2000}, &clip), 0);
  std::unique_ptr<Bitmap> clip_owner(clip);
  ExpectAdvised(clip->GetDataAddrReadOnly(), static_cast<size_t>(clip->GetSize()), "Clip");

  Bitmap grey(640, 480, ClrFmt_Gray);
  std::memset(grey.GetDataAddr(), 9, static_cast<size_t>(grey.GetSize()));
  ASSERT_EQ(grey.Scale(4000, 3000), 0);
  ExpectAdvised(grey.GetDataAddrReadOnly(), static_cast<size_t>(grey.GetSize()), "Scale up");

  Buffer* nv21 = nullptr;
  YUVutils::ConvertBitmap_to_YVU420SP(&rgba, &nv21);
  std::unique_ptr<Buffer> nv21_owner(nv21);
  ASSERT_NE(nv21, nullptr);
  ExpectAdvised(nv21->GetBufAddr(), static_cast<size_t>(nv21->GetSize()), "NV21 frame");
}

TEST_F(LargeBlockTest, LargeFilesAreReadIntoAdvisedStorage) {
  const std::string path = dir.File("big.bin");
  const std::string bytes(size_t{9} << 20, 'x');
  std::ofstream(path, std::ios::binary) << bytes;

  FileReader reader;
  ASSERT_EQ(reader.Read(path.c_str()), 0);
  ExpectAdvised(reader.GetReadBuffer(), static_cast<size_t>(reader.GetReadLength()), "FileReader::Read");

  Buffer* buffer = nullptr;
  ASSERT_EQ(FileReader::ReadToBuffer(path.c_str(), &buffer), 0);
  std::unique_ptr<Buffer> owner(buffer);
  ExpectAdvised(buffer->GetBufAddr(), static_cast<size_t>(buffer->GetSize()), "ReadToBuffer");
}

}  // namespace
}  // namespace TavoCamImgSDK
