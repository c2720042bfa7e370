// The bridge against recording fakes of the engine and of the bitmap lock.
// This executable exports its own PFX* and AndroidBitmap_* functions, which
// take precedence over the stand-in libraries the bridge was linked with.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <android/bitmap.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apfxengine.h"
#include "galleryfx.h"

namespace {

// The jobject handed to the bridge is really a pointer to one of these. locks counts successful
// locks minus unlocks, so zero after a call means each lock was undone; a negative value would
// betray an unlock without a lock.
struct FakeBitmap {
  std::vector<uint8_t> pixels;
  int lockResult = ANDROID_BITMAP_RESULT_SUCCESS;
  // Makes the lock succeed, and count, while reporting a null address, a case the bridge has to
  // tell apart from a refused lock.
  bool nullAddress = false;
  int locks = 0;
};

// The test sets env, bitmap and the three return codes before a call; the fakes fill in the rest
// for the test to inspect afterwards. It has to be global because the C functions below have no
// other way to reach the fixture.
struct Fake {
  std::vector<std::string> calls;
  JNIEnv* env = nullptr;
  jobject bitmap = nullptr;
  int32_t createRc = 0, doRc = 0, destroyRc = 0;
  // What the bridge handed over.
  int32_t flags = -1;
  // A shallow copy: its effectArg pointer may be stale once the bridge has returned, so tests only
  // compare it with null. The number behind it is saved separately while the call is still
  // running.
  EffectParams params{};
  int32_t effectArgValue = 0;
  EngineImageInfo info{};
  PFXHandle handleAtEntry{};
  PFXHandle doHandle{}, destroyHandle{};
  EngineImage src{}, dst{};
  // Snapshot of the bitmap at the moment of destroy, the only evidence of whether the copy back
  // came before or after it.
  std::vector<uint8_t> pixelsAtDestroy;
  // Only ever and-ed, so a single wrong env or bitmap in a sequence of calls stays visible at the
  // end.
  bool envAndBitmapPassed = true;
};

Fake g;
int g_engine_token;
// Only the address matters: the fakes store and compare this handle but never look behind it.
PFXHandle Token() { return reinterpret_cast<PFXHandle>(&g_engine_token); }
FakeBitmap* AsBitmap(jobject o) { return reinterpret_cast<FakeBitmap*>(o); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** addr) {
  g.calls.push_back("lock");
  // Also demands that the caller's address variable starts out null. The null test on addr stands
  // before the dereference, so a null addr is recorded here as a mismatch.
  g.envAndBitmapPassed &= env == g.env && bitmap == g.bitmap && addr != nullptr && *addr == nullptr;
  FakeBitmap* b = AsBitmap(bitmap);
  // A refused lock returns before the count goes up and leaves *addr alone, so a matching unlock
  // would push the count to -1.
  if (b->lockResult != ANDROID_BITMAP_RESULT_SUCCESS) return b->lockResult;
  ++b->locks;
  *addr = b->nullAddress ? nullptr : b->pixels.data();
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

__attribute__((visibility("default"))) int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  g.calls.push_back("unlock");
  g.envAndBitmapPassed &= env == g.env && bitmap == g.bitmap;
  --AsBitmap(bitmap)->locks;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

__attribute__((visibility("default"))) int32_t PFXCreateImageEngine(int32_t flags, const EffectParams* params,
                                                                    const EngineImageInfo* info, PFXHandle* handle) {
  g.calls.push_back("create");
  g.flags = flags;
  g.params = *params;
  // Read during the call, since the bridge may keep the argument in a local variable that is gone
  // when the test looks.
  if (params->effectArg) g.effectArgValue = *static_cast<const int32_t*>(params->effectArg);
  g.info = *info;
  g.handleAtEntry = *handle;
  // The inputs are already recorded here, so a failing create can be inspected too; the caller's
  // handle is left as it came.
  if (g.createRc != 0) return g.createRc;
  *handle = Token();
  return 0;
}

// Writes the whole destination even when failing, as a real engine may.
__attribute__((visibility("default"))) int32_t PFXDoEffect(PFXHandle handle, const EngineImage* src, EngineImage* dst) {
  g.calls.push_back("do");
  g.doHandle = handle;
  g.src = *src;
  g.dst = *dst;
  // Assumes packed rows of four bytes per pixel. With a width or height of 0, n is 0 and neither
  // plane is touched.
  const size_t n = static_cast<size_t>(src->width) * src->height * 4;
  const uint8_t* s = static_cast<const uint8_t*>(src->plane[0]);
  uint8_t* d = static_cast<uint8_t*>(dst->plane[0]);
  // Inverting changes every byte, alpha included (3 becomes 252), so a byte that was missed or
  // wrongly copied back cannot pass for a processed one.
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] ^ 0xff);
  return g.doRc;
}

__attribute__((visibility("default"))) int32_t PFXDestroyImageEngine(PFXHandle handle) {
  g.calls.push_back("destroy");
  g.destroyHandle = handle;
  g.pixelsAtDestroy = AsBitmap(g.bitmap)->pixels;
  return g.destroyRc;
}

}  // extern "C"

namespace {

using Calls = std::vector<std::string>;
// Destroy precedes unlock, and a failing effect still goes through all five steps; only a failing
// create shortens the list.
const Calls kFullOrder = {"lock", "create", "do", "destroy", "unlock"};

class BridgeTest : public ::testing::Test {
 protected:
  // Table-driven tests call this again for each case. It resets the recordings but not bitmap_, so
  // pixels, lockResult and nullAddress survive until a test changes them.
  void SetUp() override {
    g = Fake{};
    g.env = reinterpret_cast<JNIEnv*>(&env_token_);
    g.bitmap = reinterpret_cast<jobject>(&bitmap_);
  }
  // Allocates one byte more than the picture needs, as a guard against copying too much. The
  // pattern runs 3, 10, 17 and so on and repeats only after 256 bytes, so shifted data shows up.
  // original_ keeps the untouched copy for comparison.
  void Use(int w, int h) {
    bitmap_.pixels.assign(static_cast<size_t>(w) * h * 4 + 1, 0);
    for (size_t i = 0; i < bitmap_.pixels.size(); ++i) bitmap_.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    original_ = bitmap_.pixels;
  }
  jint Apply(int w, int h, int effect) {
    return Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(
        g.env, reinterpret_cast<jobject>(&thiz_token_), g.bitmap, w, h, effect);
  }
  // The expected bitmap after the fake effect on the first n bytes; the rest, guard byte included,
  // stays as Use() left it.
  std::vector<uint8_t> Inverted(size_t n) const {
    std::vector<uint8_t> v = original_;
    for (size_t i = 0; i < n; ++i) v[i] ^= 0xff;
    return v;
  }

  int env_token_ = 0, thiz_token_ = 0;
  FakeBitmap bitmap_;
  std::vector<uint8_t> original_;
};

// The 3x2 picture takes 24 bytes and Use() allocates 25, so the last one must come through
// unchanged.
TEST_F(BridgeTest, SuccessfulCallRunsTheStepsInOrder) {
  const int w = 3, h = 2;
  Use(w, h);
  ASSERT_EQ(Apply(w, h, 1), 0);
  EXPECT_EQ(g.calls, kFullOrder);
  EXPECT_TRUE(g.envAndBitmapPassed);
  EXPECT_EQ(bitmap_.locks, 0);

  EXPECT_EQ(g.flags, 0);
  EXPECT_EQ(g.info.pixelFormat, 0x37001777u);
  EXPECT_EQ(g.info.width, w);
  EXPECT_EQ(g.info.height, h);
  EXPECT_EQ(g.handleAtEntry, nullptr);
  EXPECT_EQ(g.doHandle, Token());
  EXPECT_EQ(g.destroyHandle, Token());

  // Source and destination must be described alike, with 12-byte rows (3 * 4) and the unused
  // second and third planes cleared.
  for (const EngineImage* img : {&g.src, &g.dst}) {
    EXPECT_EQ(img->pixelFormat, 0x37001777u);
    EXPECT_EQ(img->width, w);
    EXPECT_EQ(img->height, h);
    EXPECT_EQ(img->pitch[0], w * 4);
    EXPECT_EQ(img->pitch[1], 0);
    EXPECT_EQ(img->pitch[2], 0);
    EXPECT_EQ(img->plane[1], nullptr);
    EXPECT_EQ(img->plane[2], nullptr);
  }
  EXPECT_EQ(g.src.plane[0], bitmap_.pixels.data());
  EXPECT_NE(g.dst.plane[0], nullptr);
  // The effect must write to a scratch buffer; working in place would leave a half-processed
  // bitmap whenever the engine fails.
  EXPECT_NE(g.dst.plane[0], g.src.plane[0]);

  // Copied back only after the engine is gone, exactly width * height * 4 bytes.
  EXPECT_EQ(g.pixelsAtDestroy, original_);
  EXPECT_EQ(bitmap_.pixels, Inverted(w * h * 4));
  EXPECT_EQ(bitmap_.pixels.back(), original_.back());
}

// Only effect 2 gets an argument, whose value is 2. Unknown numbers such as 4 and -7 are passed on
// unchanged, which leaves the decision about them to the engine.
TEST_F(BridgeTest, EffectParamsWords) {
  struct Case {
    int effect;
    bool hasArg;
  } cases[] = {{1, false}, {2, true}, {3, false}, {0, false}, {4, false}, {-7, false}};
  for (const Case& c : cases) {
    SetUp();
    Use(2, 2);
    ASSERT_EQ(Apply(2, 2, c.effect), 0);
    EXPECT_EQ(g.params.effect, c.effect);
    EXPECT_EQ(g.params.reserved, 0u) << c.effect;
    EXPECT_EQ(g.params.fixed, 4u) << c.effect;
    EXPECT_EQ(g.params.effectArg != nullptr, c.hasArg) << c.effect;
    if (c.hasArg) {
      EXPECT_EQ(g.effectArgValue, 2);
    }
  }
}

// A failed create leaves nothing to destroy, whereas a failed effect still needs the destroy. The
// first failure wins: 22 from the effect hides 33 from the destroy. Even a lone destroy failure
// discards the finished picture.
TEST_F(BridgeTest, EngineFailuresLeavePixelsAndReturnTheFirstStatus) {
  struct Case {
    const char* what;
    int32_t createRc, doRc, destroyRc;
    jint want;
    Calls calls;
  } cases[] = {
      {"create", 11, 0, 0, 11, {"lock", "create", "unlock"}},
      {"create negative", -3, 0, 0, -3, {"lock", "create", "unlock"}},
      {"effect", 0, 22, 0, 22, kFullOrder},
      {"effect, destroy too", 0, 22, 33, 22, kFullOrder},
      {"destroy", 0, 0, 33, 33, kFullOrder},
  };
  for (const Case& c : cases) {
    SetUp();
    Use(4, 3);
    g.createRc = c.createRc;
    g.doRc = c.doRc;
    g.destroyRc = c.destroyRc;
    EXPECT_EQ(Apply(4, 3, 3), c.want) << c.what;
    EXPECT_EQ(g.calls, c.calls) << c.what;
    // The fake effect has filled the scratch buffer even in the failing cases, so this proves that
    // the copy back depends on the status.
    EXPECT_EQ(bitmap_.pixels, original_) << c.what;
    EXPECT_EQ(bitmap_.locks, 0) << c.what;
    if (c.createRc == 0) {
      EXPECT_EQ(g.destroyHandle, Token()) << c.what;
    }
  }
}

// One side of 0 means nothing to copy, yet the engine is created, run and destroyed as usual, and
// its status still reaches the caller.
TEST_F(BridgeTest, EmptyPictureStillRunsTheEngine) {
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    SetUp();
    Use(2, 2);  // a real bitmap behind, which must stay untouched
    EXPECT_EQ(Apply(w, h, 1), 0);
    EXPECT_EQ(g.calls, kFullOrder);
    // An allocation of zero bytes may legally return null, which must not be mistaken for a lack
    // of memory or passed to the engine.
    EXPECT_NE(g.dst.plane[0], nullptr);
    EXPECT_EQ(g.src.pitch[0], w * 4);
    EXPECT_EQ(bitmap_.pixels, original_);

    SetUp();
    Use(2, 2);
    g.destroyRc = 9;
    EXPECT_EQ(Apply(w, h, 1), 9);
  }
}

// The byte count must fit in int32_t: 65536 * 8192 * 4 is 2^31, one too many. A height of 0 does
// not rescue a width of 1 << 29, because the row pitch alone would already be 2^31.
TEST_F(BridgeTest, SizesThatCannotBeAllocatedCallNothing) {
  Use(2, 2);
  struct Case {
    int w, h;
  } cases[] = {{-1, 4},       {4, -1},        {-2, -3},       {INT32_MIN, 1},
               {65536, 8192}, {46341, 46341}, {INT32_MAX, 1}, {INT32_MAX, INT32_MAX},
               {1 << 29, 1},  {INT32_MAX, 0}, {1 << 29, 0}};
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Apply(c.w, c.h, 1), GALLERYFX_ERR_SIZE) << c.w << "x" << c.h;
    // Not even the lock may be called, so the size check has to come first.
    EXPECT_TRUE(g.calls.empty()) << c.w << "x" << c.h;
  }
  EXPECT_EQ(bitmap_.pixels, original_);
}

TEST_F(BridgeTest, LockFailureSkipsTheEngine) {
  Use(2, 2);
  bitmap_.lockResult = ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  EXPECT_EQ(Apply(2, 2, 1), GALLERYFX_ERR_LOCK);
  EXPECT_EQ(g.calls, Calls{"lock"});  // nothing locked, nothing unlocked
  EXPECT_EQ(bitmap_.locks, 0);

  // Locked but without an address: unlock what was locked.
  SetUp();
  // SetUp() does not reset the bitmap's fields, so the earlier refusal has to be withdrawn by
  // hand.
  bitmap_.lockResult = ANDROID_BITMAP_RESULT_SUCCESS;
  bitmap_.nullAddress = true;
  EXPECT_EQ(Apply(2, 2, 1), GALLERYFX_ERR_LOCK);
  EXPECT_EQ(g.calls, (Calls{"lock", "unlock"}));
  EXPECT_EQ(bitmap_.locks, 0);
  EXPECT_EQ(bitmap_.pixels, original_);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through macros, Clang through __has_feature; both ways end in the
// same symbol.
#define GALLERYFX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GALLERYFX_SANITIZED 1
#endif
#endif

#ifndef GALLERYFX_SANITIZED
// Whether RLIMIT_AS binds this process's mappings, tried in a child: qemu-user
// takes the limit but does not apply it to its guest.
bool AddressLimitApplies() {
  // The limit is set in a child so that it ends with that process. A failed fork counts as "does
  // not apply", which makes the test skip.
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit lim{};
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = rlim_t{1} << 30;
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(1);
    // Under a 1 GiB limit a 1 GiB mapping cannot fit, as the program itself already occupies some
    // of it. PROT_NONE with MAP_NORESERVE claims address space without using memory, and _exit
    // avoids running the parent's exit handlers in the child.
    _exit(mmap(nullptr, size_t{1} << 30, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == MAP_FAILED
              ? 0
              : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

TEST_F(BridgeTest, ScratchBufferFailureSkipsTheEngine) {
#ifdef GALLERYFX_SANITIZED
  GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
#else
  // A 32-bit guest's address space can be filled instead; a 64-bit one's
  // cannot (the emulator's own page tables run out of memory first).
  if (sizeof(void*) == 8 && !AddressLimitApplies()) {
    GTEST_SKIP() << "RLIMIT_AS is not applied here (a 64-bit program under qemu-user)";
  }
  // Just under 2 GiB of scratch in a child whose address space cannot hold it.
  Use(1, 1);
  // 32768 * 16383 * 4 is 2147352576, 131072 below 2^31, so the size check passes and the
  // allocation is what fails. The bitmap behind is only 1x1, which does no harm because neither
  // engine nor copy may run. Exit code 3 means the limit could not be set, 1 a wrong result.
  EXPECT_EXIT(
      {
        rlimit lim{};
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = rlim_t{1} << 30;
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
        if (sizeof(void*) == 4) {
          // qemu-user accepts RLIMIT_AS but does not apply it to the guest:
          // fill the 32-bit address space instead, leaving holes far
          // smaller than the scratch buffer.
          while (mmap(nullptr, size_t{64} << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) !=
                 MAP_FAILED) {
          }
        }
        const jint rc = Apply(32768, 16383, 1);
        const bool ok = rc == GALLERYFX_ERR_NO_MEMORY && g.calls == Calls({"lock", "unlock"}) && bitmap_.locks == 0;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
