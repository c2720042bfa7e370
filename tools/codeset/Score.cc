/*
 * Compares the reads of one picture with its known codes and adds the outcome to a running tally.
 * It also supplies zbar's own reads in the same form and the per-thread clock used to time
 * readers. Score leaves cpu_ms alone, so the caller fills it in before adding tallies together.
 */
#include "Score.h"

#include <zbar.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace codeset {

void Tally::Add(const Tally& o) {
  pictures += o.pictures;
  codes += o.codes;
  read += o.read;
  wrong += o.wrong;
  false_pos += o.false_pos;
  missed_pictures += o.missed_pictures;
  cpu_ms += o.cpu_ms;
}

void Score(const std::vector<Truth>& truths, const std::vector<Read>& reads, Tally& t, std::vector<bool>* matches,
           std::vector<bool>* found) {
  std::vector<bool> taken(truths.size(), false);
  if (matches) matches->clear();
  int read = 0;
  for (const Read& r : reads) {
    bool matched = false, same_kind = false;
    for (size_t i = 0; i < truths.size(); ++i) {
      if (truths[i].symbology != r.symbology) continue;
      same_kind = true;
      // Each truth can be claimed once. With one truth "ABC" and two equal reads of it, the first
      // counts as read; the second finds it taken and, since that payload does exist, becomes a
      // false positive and not a wrong read.
      if (!taken[i] && truths[i].payload == r.payload) {
        taken[i] = matched = true;
        break;
      }
    }
    if (matches) matches->push_back(matched);
    if (matched)
      ++read;
    else if (same_kind && !std::any_of(truths.begin(), truths.end(), [&](const Truth& x) {
               return x.symbology == r.symbology && x.payload == r.payload;
             }))
      ++t.wrong;
    else
      ++t.false_pos;
  }
  if (found) *found = taken;
  t.pictures += 1;
  t.codes += static_cast<int>(truths.size());
  t.read += read;
  // A picture without codes is not counted as missed, since 0 < 0 is false.
  if (read < static_cast<int>(truths.size())) ++t.missed_pictures;
}

std::string KindOf(const Truth& t) {
  // The size is in bytes, so a Code 39 "A12" becomes "CODE-39 short" while "A123" stays "CODE-39".
  return t.symbology != "QR-Code" && t.payload.size() <= 3 ? t.symbology + " short" : t.symbology;
}

std::vector<Read> ZbarRead(const uint8_t* grey, int w, int h) {
  std::vector<Read> out;
  struct ScannerDelete {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
  };
  struct ImageDelete {
    void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
  };
  std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDelete> scanner(zbar::zbar_image_scanner_create());
  std::unique_ptr<zbar::zbar_image_t, ImageDelete> image(zbar::zbar_image_create());
  if (!scanner || !image) return out;
  zbar::zbar_image_set_format(image.get(), 0x30303859);  // "Y800"
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  // The null cleanup handler leaves ownership of the pixels with the caller, so grey must outlive
  // the image.
  zbar::zbar_image_set_data(image.get(), grey, static_cast<unsigned long>(w) * h, nullptr);
  // Zero means no symbols and a negative value an error; both give an empty list.
  if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return out;
  for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image.get()); s != nullptr;
       s = zbar::zbar_symbol_next(s)) {
    Read r;
    r.symbology = zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s));
    r.payload.assign(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
    out.push_back(r);
  }
  return out;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace codeset
