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

namespace {

// Whether the read's centre lies inside the truth's quad (either winding).
bool OnCode(const Read& r, const Truth& t) {
  double cx = 0, cy = 0;
  for (int i = 0; i < 4; ++i) cx += r.quad[2 * i] / 4, cy += r.quad[2 * i + 1] / 4;
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const double* a = t.quad + 2 * i;
    const double* b = t.quad + 2 * ((i + 1) % 4);
    const double cross = (b[0] - a[0]) * (cy - a[1]) - (b[1] - a[1]) * (cx - a[0]);
    const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return sign != 0;
}

}  // namespace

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
      if (!taken[i] && truths[i].payload == r.payload) {
        taken[i] = matched = true;
        break;
      }
    }
    if (matches) matches->push_back(matched);
    const bool repeat = std::any_of(truths.begin(), truths.end(), [&](const Truth& x) {
      return x.symbology == r.symbology && x.payload == r.payload;
    });
    const bool on_code =
        r.placed && std::any_of(truths.begin(), truths.end(), [&](const Truth& x) { return OnCode(r, x); });
    if (matched)
      ++read;
    else if ((same_kind || on_code) && !repeat)
      ++t.wrong;
    else
      ++t.false_pos;
  }
  if (found) *found = taken;
  t.pictures += 1;
  t.codes += static_cast<int>(truths.size());
  t.read += read;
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
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_UPCE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::zbar_image_set_format(image.get(), 0x30303859);  // "Y800"
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar::zbar_image_set_data(image.get(), grey, static_cast<unsigned long>(w) * h, nullptr);
  if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return out;
  for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image.get()); s != nullptr;
       s = zbar::zbar_symbol_next(s)) {
    Read r;
    r.symbology = zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s));
    r.payload.assign(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
    const unsigned n = zbar::zbar_symbol_get_loc_size(s);
    if (n > 0) {
      double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
      for (unsigned i = 0; i < n; ++i) {
        const double x = zbar::zbar_symbol_get_loc_x(s, i), y = zbar::zbar_symbol_get_loc_y(s, i);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      const double q[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
      std::copy(q, q + 8, r.quad);
      r.placed = true;
    }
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
