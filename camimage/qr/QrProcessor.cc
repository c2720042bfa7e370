#include "QrProcessor.h"

#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Streaming copies only where the sanitizers are off: they do not see the
// stores of intrinsics, and a plain copy lets them check this one.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TAVO_STREAMING_COPY 1
#include <emmintrin.h>
#else
#define TAVO_STREAMING_COPY 0
#endif

#include "Bitmap.h"
#include "Log.h"
#include "TavoCamImgTypes.h"
#include "core/BitmapChecks.h"
#include "core/Status.h"
#include "qr/QrFilters.h"
#include "qr/QrProcessorImpl.h"

namespace TavoCamImgSDK {

namespace {

const char kTag[] = "QXdebugMsg";
constexpr unsigned long kFourccY800 = 0x30303859;  // 'Y800': 8-bit grey
constexpr int kWorkLongSide = 1080;

// Module bytes of a QR code (bit 0 = dark) to 0 (dark) / 255 (light) pixels.
void ModulesToPixels(const unsigned char* modules, size_t count, unsigned char* pixels) {
  for (size_t i = 0; i < count; ++i) pixels[i] = (modules[i] & 1) ? 0 : 255;
}

// Mid-grey field with the s x s code drawn 0.2 s left of the centre,
// vertically centred. The caller guarantees tw x th bytes at `target`
// and s <= min(tw, th) / 3, so the square always lies inside.
void DrawCodeOnField(const unsigned char* code, int s, unsigned char* target, size_t target_bytes, int tw, int th) {
  std::memset(target, 128, target_bytes);
  const int64_t x0 = (int64_t{tw} - int64_t{14} * s / 10) / 2;
  const int64_t y0 = (int64_t{th} - s) / 2;
  for (int r = 0; r < s; ++r) {
    std::memcpy(target + static_cast<size_t>((y0 + r) * tw + x0), code + static_cast<size_t>(r) * s,
                static_cast<size_t>(s));
  }
}

// The code picture at s x s, or null when it cannot be scaled (s is 0).
std::unique_ptr<Bitmap> CodePicture(const QRcode* code, int s) {
  const int n = code->width;
  auto picture = std::make_unique<Bitmap>(n, n, ClrFmt_Gray);
  if (!HasPixels(picture.get())) return nullptr;
  ModulesToPixels(code->data, static_cast<size_t>(n) * n, picture->GetDataAddr());
  if (picture->Scale(s, s) != kOk) return nullptr;
  return picture;
}

void ClearEncoderCache() {
  // Deprecated (a no-op) in newer libqrencode, still needed by older ones to
  // keep the encoder's tables from growing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  QRcode_clearCache();
#pragma GCC diagnostic pop
}

struct QRcodeFree {
  void operator()(QRcode* code) const {
    QRcode_free(code);
    ClearEncoderCache();
  }
};
struct ZbarScannerDestroy {
  void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ZbarImageDestroy {
  void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};

// The code for `length` bytes of `text`. A text with a NUL inside (zbar
// counts the bytes past it) is encoded as bytes: as a C string it would be
// cut at the NUL, and a different code drawn.
QRcode* Encode(const char* text, unsigned length) {
  if (std::memchr(text, '\0', length) == nullptr) return QRcode_encodeString(text, 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  return QRcode_encodeData(static_cast<int>(length), reinterpret_cast<const unsigned char*>(text), 0, QR_ECLEVEL_L);
}

// Encodes `text` again and draws it into `target` where it fits. False when
// no code could be made.
bool DrawReencoded(const char* text, unsigned length, Bitmap* target) {
  // Freed also when drawing runs out of memory.
  const std::unique_ptr<QRcode, QRcodeFree> code(Encode(text, length));
  if (code == nullptr) return false;
  const int tw = target->GetWidth();
  const int th = target->GetHeight();
  const int s = (tw < th ? tw : th) / 3;
  // A target without the pixels its size promises gets nothing drawn, like
  // one too small for a code.
  const bool drawable = tw > 0 && th > 0 && HasPixels(target) && target->GetSize() >= int64_t{tw} * th;
  if (drawable) {
    std::unique_ptr<Bitmap> picture = CodePicture(code.get(), s);
    if (picture) {
      DrawCodeOnField(picture->GetDataAddrReadOnly(), s, target->GetDataAddr(), static_cast<size_t>(target->GetSize()),
                      tw, th);
    }
  }
  Log::i(kTag, "our dec-enc success.");
  return true;
}

// What a scan read and drew, in the scanned picture's coordinates.
struct Decoded {
  char symbology[32] = {};
  std::string text;
  CodePoint corners[4] = {};  // top-left, top-right, bottom-right, bottom-left
};

// zbar locates a QR code by its four corners (top-left, bottom-left,
// bottom-right, top-right, edges between pixels) and a linear code by one
// point per scan line that decoded it (the edge where the line finished
// decoding, and the line's index); those points become their box.
void Locate(const zbar::zbar_symbol_t* symbol, CodePoint corners[4]) {
  const unsigned n = zbar::zbar_symbol_get_loc_size(symbol);
  if (n == 0) return;
  if (zbar::zbar_symbol_get_type(symbol) == zbar::ZBAR_QRCODE && n == 4) {
    static const unsigned kFromZbar[4] = {0, 3, 2, 1};
    for (int i = 0; i < 4; ++i)
      corners[i] = {zbar::zbar_symbol_get_loc_x(symbol, kFromZbar[i]),
                    zbar::zbar_symbol_get_loc_y(symbol, kFromZbar[i])};
    return;
  }
  int x0 = zbar::zbar_symbol_get_loc_x(symbol, 0), x1 = x0;
  int y0 = zbar::zbar_symbol_get_loc_y(symbol, 0), y1 = y0;
  for (unsigned i = 1; i < n; ++i) {
    const int x = zbar::zbar_symbol_get_loc_x(symbol, i);
    const int y = zbar::zbar_symbol_get_loc_y(symbol, i);
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Lines are pixel indexes: the box ends after the last one.
  const zbar::zbar_orientation_t o = zbar::zbar_symbol_get_orientation(symbol);
  if (o == zbar::ZBAR_ORIENT_LEFT || o == zbar::ZBAR_ORIENT_RIGHT) {
    ++x1;
  } else {
    ++y1;
  }
  corners[0] = {x0, y0}, corners[1] = {x1, y0}, corners[2] = {x1, y1}, corners[3] = {x0, y1};
}

// An edge position of a picture `scaled` long on this axis, on the same axis
// of the frame `frame` long it was scaled from; nearest, within the frame.
int32_t ToFrame(int32_t at, int scaled, int frame) {
  const int64_t v = (int64_t{std::max(0, std::min(at, scaled))} * frame + scaled / 2) / scaled;
  // A corner on the work picture's far edge maps to the frame's last pixel.
  return static_cast<int32_t>(std::min<int64_t>(v, std::max(frame - 1, 0)));
}

// ZbarScan's work. When `decoded` is given, it receives what was read once a
// symbol was read and drawn.
bool ScanAndDraw(Bitmap* scan, Bitmap* target, Decoded* decoded) {
  if (!IsGreyWithPixels(scan) || target == nullptr) return false;
  const int h = scan->GetHeight();
  const int w = static_cast<int>(int64_t{2} * scan->GetWidth() / 3);
  if (w <= 0 || h <= 0) return false;
  Bitmap* clip_raw = nullptr;
  if (scan->Clip(TavoCamImgRect{0, 0, w, h}, &clip_raw) != kOk) return false;
  std::unique_ptr<Bitmap> clip(clip_raw);
  if (clip->GetDataAddrReadOnly() == nullptr) return false;

  // Held so that running out of memory while drawing frees them too; zbar
  // reports no memory by a null, which finds nothing.
  const std::unique_ptr<zbar::zbar_image_scanner_t, ZbarScannerDestroy> scanner(zbar::zbar_image_scanner_create());
  if (scanner == nullptr) return false;
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  // zbar's SQ Code decoder leaks memory on some noisy pictures (every scan of
  // such a frame would lose a few hundred bytes); the rare format is left out.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_SQCODE, zbar::ZBAR_CFG_ENABLE, 0);
  const std::unique_ptr<zbar::zbar_image_t, ZbarImageDestroy> image(zbar::zbar_image_create());
  if (image == nullptr) return false;
  zbar::zbar_image_set_format(image.get(), kFourccY800);
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar::zbar_image_set_data(image.get(), clip->GetDataAddrReadOnly(), static_cast<unsigned long>(w) * h, nullptr);

  bool recognised = false;
  if (zbar::zbar_scan_image(scanner.get(), image.get()) > 0) {
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
    const char* text = symbol ? zbar::zbar_symbol_get_data(symbol) : nullptr;
    if (text != nullptr) {
      const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
      if (decoded != nullptr) {
        // Taken before drawing, while the symbol lives; dropped below when
        // nothing is drawn.
        std::snprintf(decoded->symbology, sizeof decoded->symbology, "%s",
                      zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol)));
        decoded->text.assign(text, length);
        Locate(symbol, decoded->corners);
      }
      recognised = DrawReencoded(text, length, target);
    }
  }
  if (!recognised && decoded != nullptr) *decoded = Decoded{};
  return recognised;
}

// Copies a frame that the worker, on another core, reads next: streaming
// stores skip reading the target's old lines into this core's cache (they
// were last held by the worker) and leave the caller's cache to the caller.
void CopyForWorker(unsigned char* __restrict dst, const unsigned char* __restrict src, size_t n) {
#if TAVO_STREAMING_COPY
  size_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  // The worker is woken through a mutex, whose release does not order
  // streaming stores: fence them first.
  _mm_sfence();
  std::memcpy(dst + i, src + i, n - i);
#else
  std::memcpy(dst, src, n);
#endif
}

// The worker's spare frame (see QrProcessorImpl) when it has the frame's
// size, filled with the frame's pixels; otherwise a clone.
std::unique_ptr<Bitmap> CopyForSlot(QrProcessorImpl* impl, Bitmap* frame) {
  std::unique_ptr<Bitmap> spare;
  {
    std::lock_guard<std::mutex> lock(impl->mutexFrame);
    spare = std::move(impl->pBitmapSpare);
  }
  if (spare != nullptr && spare->GetWidth() == frame->GetWidth() && spare->GetHeight() == frame->GetHeight() &&
      spare->GetFormat() == frame->GetFormat() && HasPixels(spare.get())) {
    CopyForWorker(spare->GetDataAddr(), frame->GetDataAddrReadOnly(), static_cast<size_t>(frame->GetSize()));
    return spare;
  }
  spare.reset();  // freed before the clone is allocated
  return std::unique_ptr<Bitmap>(frame->Clone());
}

// Keeps `done` as the spare when it is a copy of ours and there is no spare
// yet; returns what is left to destroy (outside the lock). Called with
// mutexFrame held.
std::unique_ptr<Bitmap> ParkAsSpare(QrProcessorImpl* impl, std::unique_ptr<Bitmap> done, bool is_copy) {
  if (is_copy && impl->pBitmapSpare == nullptr) impl->pBitmapSpare = std::move(done);
  return done;
}

// Puts `frame` into an idle slot and wakes the worker; on a slot that is not
// idle the frame is destroyed (after the unlock).
void Submit(QrProcessorImpl* impl, std::unique_ptr<Bitmap> frame, bool is_copy) {
  {
    std::lock_guard<std::mutex> lock(impl->mutexFrame);
    if (impl->nStatus != QrStatus_Idle) return;
    impl->pBitmapToProcess = std::move(frame);
    impl->bToProcessIsCopy = is_copy;
    impl->nStatus = QrStatus_Submitted;
  }
  {
    std::lock_guard<std::mutex> lock(impl->mutexWake);
    impl->bSleeping = false;
  }
  // Woken after the unlock, the worker does not block on the lock we hold.
  impl->condWake.notify_all();
}

}  // namespace

QrProcessor::QrProcessor() : pImpl(nullptr) {
  Log::i(kTag, "QrProcessor create");
  Init();
}

QrProcessor::~QrProcessor() {
  Finish();
  Log::i(kTag, "QrProcessor delete");
}

void QrProcessor::Init() {
  if (pImpl != nullptr) return;
  // The worker reads pImpl, so it is set before the thread starts; a thread
  // that cannot start leaves no half-made record behind.
  pImpl = new QrProcessorImpl();
  try {
    pImpl->thread = std::thread(&QrProcessor::ThreadProc, this);
  } catch (...) {
    delete pImpl;
    pImpl = nullptr;
    throw;
  }
}

bool QrProcessor::Process(Bitmap* frame) {
  if (pImpl == nullptr || frame == nullptr) return false;
  int32_t status;
  {
    std::lock_guard<std::mutex> lock(pImpl->mutexFrame);
    status = pImpl->nStatus;
  }
  if (status == QrStatus_Idle) {
    if (!IsGreyWithPixels(frame)) return false;
    std::unique_ptr<Bitmap> copy = CopyForSlot(pImpl, frame);
    if (copy != nullptr) Submit(pImpl, std::move(copy), true);
    return false;
  }
  if (status != QrStatus_Recognized) return false;

  const std::unique_ptr<Bitmap> result(GetBitmapProcessd());
  if (result == nullptr) return false;
  const bool fits = result->GetWidth() == frame->GetWidth() && result->GetHeight() == frame->GetHeight() &&
                    result->GetFormat() == frame->GetFormat() && result->GetSize() == frame->GetSize() &&
                    HasPixels(result.get()) && HasPixels(frame);
  if (fits) std::memcpy(frame->GetDataAddr(), result->GetDataAddrReadOnly(), static_cast<size_t>(frame->GetSize()));
  return fits;
}

void QrProcessor::AddBitmapToProcess(Bitmap* frame) {
  std::unique_ptr<Bitmap> owned(frame);
  if (owned == nullptr || pImpl == nullptr) return;
  Submit(pImpl, std::move(owned), false);
}

Bitmap* QrProcessor::GetBitmapProcessd() {
  if (pImpl == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(pImpl->mutexFrame);
  if (pImpl->nStatus != QrStatus_Recognized) return nullptr;
  return pImpl->pBitmapProcessd.release();  // the caller's from here on
}

void QrProcessor::ClearCachedBitmap() {
  if (pImpl == nullptr) return;
  // Destroyed after the unlock.
  std::unique_ptr<Bitmap> waiting;
  std::unique_ptr<Bitmap> result;
  {
    std::lock_guard<std::mutex> lock(pImpl->mutexFrame);
    // A frame in work is the worker's: it is only forgotten here, and the
    // worker drops it and its outcome at the end of its pass.
    waiting = std::move(pImpl->pBitmapToProcess);
    result = std::move(pImpl->pBitmapProcessd);
    pImpl->pBitmapInWork = nullptr;
    pImpl->nStatus = QrStatus_Idle;
  }
}

void QrProcessor::Finish() {
  if (pImpl == nullptr) return;
  ClearCachedBitmap();
  pImpl->bStop.store(true);
  if (pImpl->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(pImpl->mutexWake);
      pImpl->bSleeping = false;
      pImpl->condWake.notify_all();
    }
    pImpl->thread.join();
  }
  delete pImpl;
  pImpl = nullptr;
}

void QrProcessor::ThreadProc() {
  QrProcessorImpl* impl = pImpl;
  Log::i(kTag, "QrProcessor::ThreadProc in");
  for (;;) {
    if (impl->bStop.load()) {
      Log::i(kTag, "QrProcessor::ThreadProc out");
      return;
    }
    Log::i(kTag, "QrProcessor::ThreadProc wait in");
    {
      std::unique_lock<std::mutex> lock(impl->mutexWake);
      while (impl->bSleeping) impl->condWake.wait(lock);
      Log::i(kTag, "QrProcessor::ThreadProc wait out");
      impl->bSleeping = true;
    }

    // The worker's own until it hands it on below.
    std::unique_ptr<Bitmap> frame;
    bool is_copy = false;
    {
      std::lock_guard<std::mutex> lock(impl->mutexFrame);
      frame = std::move(impl->pBitmapToProcess);
      is_copy = impl->bToProcessIsCopy;
      impl->pBitmapInWork = frame.get();
    }
    if (frame == nullptr) continue;

    // The working copy starts over the frame's pixels and gets its own on
    // scaling, so the frame is only read here. A pass that runs out of memory
    // recognises nothing: nobody could catch the error on this thread.
    bool workable = true;
    bool found = false;
    Decoded decoded;
    std::shared_ptr<const std::string> text;
    QrPassResult pass{};
    pass.nFrameWidth = frame->GetWidth();
    pass.nFrameHeight = frame->GetHeight();
    try {
      std::unique_ptr<Bitmap> work;
      if (IsGreyWithPixels(frame.get())) {
        work = std::make_unique<Bitmap>(frame->GetWidth(), frame->GetHeight(), ClrFmt_Gray, frame->GetDataAddr());
        if (work->ScaleToNoMoreThan(kWorkLongSide) != kOk) work.reset();
      }
      if (work) {
        pass.nWorkWidth = work->GetWidth();
        pass.nWorkHeight = work->GetHeight();
        cross_filter(work.get());
        cross_filter(work.get());
        Binarise(work.get());
        found = ScanAndDraw(work.get(), frame.get(), &decoded);
        if (found) text = std::make_shared<const std::string>(std::move(decoded.text));
      } else {
        workable = false;
      }
    } catch (const std::bad_alloc&) {
      found = false;
      text.reset();
    }
    if (found) {
      std::memcpy(pass.szSymbology, decoded.symbology, sizeof pass.szSymbology);
      pass.nTextLength = static_cast<int32_t>(text->size());
      for (int i = 0; i < 4; ++i) {
        pass.corners[i].x = ToFrame(decoded.corners[i].x, pass.nWorkWidth, pass.nFrameWidth);
        pass.corners[i].y = ToFrame(decoded.corners[i].y, pass.nWorkHeight, pass.nFrameHeight);
      }
    }

    // Whatever is not handed on is destroyed after the unlock.
    std::unique_ptr<Bitmap> dropped;
    std::shared_ptr<const std::string> old_text;  // likewise
    {
      std::lock_guard<std::mutex> lock(impl->mutexFrame);
      // False once a clear forgot the frame: its outcome is stale.
      const bool current = impl->pBitmapInWork == frame.get();
      impl->pBitmapInWork = nullptr;
      if (!workable) {
        // Not workable: the frame goes back into the slot (still submitted).
        if (current) {
          impl->pBitmapToProcess = std::move(frame);
        } else {
          dropped = std::move(frame);
        }
      } else {
        Log::i(kTag, found ? "QrProcessor::ThreadProc recgonized qr" : "QrProcessor::ThreadProc recgonized none");
        if (!current) {
          dropped = ParkAsSpare(impl, std::move(frame), is_copy);
        } else if (found) {
          dropped = std::move(impl->pBitmapProcessd);
          impl->pBitmapProcessd = std::move(frame);
          impl->nStatus = QrStatus_Recognized;
        } else {
          dropped = ParkAsSpare(impl, std::move(frame), is_copy);
          impl->nStatus = QrStatus_Idle;
        }
      }
      // Published after the pass's log line, under the same lock as its
      // outcome, so a woken waiter finds the slot as the pass left it.
      pass.nOutcome = !current    ? QrPass_Cleared
                      : !workable ? QrPass_Unscalable
                      : found     ? QrPass_Recognized
                                  : QrPass_NothingFound;
      if (pass.nOutcome != QrPass_Recognized) {
        // Nothing of what a dropped pass read is told.
        std::memset(pass.szSymbology, 0, sizeof pass.szSymbology);
        pass.nTextLength = 0;
        std::memset(pass.corners, 0, sizeof pass.corners);
        old_text = std::move(text);
      }
      pass.nPass = impl->lastPass.nPass + 1 == 0 ? 1 : impl->lastPass.nPass + 1;
      impl->lastPass = pass;
      impl->lastText.swap(text);
    }
    impl->condPass.notify_all();
  }
}

bool QrProcessor::ZbarScan(Bitmap* scan, Bitmap* target) { return ScanAndDraw(scan, target, nullptr); }

bool QrProcessor::GetLastPass(QrPassResult* result) { return WaitForPass(0, result); }

bool QrProcessor::WaitForPass(int32_t timeoutMs, QrPassResult* result) {
  if (pImpl == nullptr || result == nullptr) return false;
  std::shared_ptr<const std::string> text;
  bool fresh;
  {
    std::unique_lock<std::mutex> lock(pImpl->mutexFrame);
    auto unreported = [this] { return pImpl->lastPass.nPass != pImpl->nPassReported; };
    if (timeoutMs > 0) pImpl->condPass.wait_for(lock, std::chrono::milliseconds(timeoutMs), unreported);
    fresh = unreported();
    pImpl->nPassReported = pImpl->lastPass.nPass;
    *result = pImpl->lastPass;
    text = pImpl->lastText;
  }
  // The text handed out before is released here, on the caller's side.
  pImpl->reportedText.swap(text);
  result->pText = pImpl->reportedText ? pImpl->reportedText->c_str() : nullptr;
  return fresh;
}

}  // namespace TavoCamImgSDK
