// The preview effort: the census over the whole frame, then zbar only on
// what it proposes, at full resolution (large QR modules on the halved copy
// the census made), first where the previous frame's codes were. Takes the
// frame, hands on results as the other efforts do.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/Census.h"
#include "reader/Geometry.h"
#include "reader/Planes.h"
#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

// Bounds on one frame's work: crops read, and their pixels (no more than
// the frame's own, a halved crop counting a quarter, and half as many again
// for short codes read once more thresholded).
constexpr size_t kMaxCrops = 16;
constexpr size_t kMaxRemembered = 8;
// Blocks of the census read per preview frame by our own 2D decoders.
constexpr size_t kPreviewBlocks = 4;
// QR modules from this many input pixels are read on the halved copy
// first; so is a remembered QR code from this many pixels across.
constexpr double kHalveModule = 5;
// Bars: the scan lines of a crop along them, at most about this many (a
// crop twice as long is read on every second line, and so on).
constexpr int kLinesPerCrop = 192;
constexpr int kHalveSide = 240;
// Preview: zbar's work on a frame's bar candidates and two-finder QR
// candidates, in pixels visited along scan lines (a QR crop is scanned
// along its rows and its columns; a halved crop's pixels count a quarter),
// for a frame of 1920 x 1080 and in proportion above. Stripes, text and
// random blocks propose many such candidates, and zbar's decoders spend
// some hundreds of instructions per pixel on them; what does not fit one
// frame is read first in the next. A crop of bars is read on fewer lines
// to fit, down to kMinLinesPerCrop along the bars.
constexpr double kFrameWork = 400000;
constexpr double kFrameWorkPixels = 1920.0 * 1080;
constexpr int kMinLinesPerCrop = 32;

}  // namespace

bool Engine::ScanCrop(const Plane& from, bool halved, int x0, int y0, int x1, int y1, CropAs as,
                      zbar_image_scanner_t* scanner, std::vector<Found>* out) {
  const int w = x1 - x0, h = y1 - y0;
  if (w < 8 || h < 8) return false;
  Buffer crop;
  crop.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = from.pixels + static_cast<size_t>(y0 + y) * from.width + x0;
    std::memcpy(crop.bytes.data() + static_cast<size_t>(y) * w, src, static_cast<size_t>(w));
  }
  Buffer work;
  const bool inverted = as == CropAs::kInverted;
  if (inverted) Invert(crop.plane, &crop);
  if (as == CropAs::kThresholded) {
    Threshold(crop.plane, kThresholdRadius, kThresholdOffset, &work);
    std::swap(crop, work);
  }
  if (as == CropAs::kSharpened) {
    Sharpen(crop.plane, &work);
    std::swap(crop, work);
  }
  Affine shift{1, 0, static_cast<double>(x0), 0, 1, static_cast<double>(y0)};
  if (as == CropAs::kZoomed) {
    // Twice the size, for QR modules of two or three pixels.
    Resample(crop.plane, 0, 0, 0.5, 0, 0, 0.5, 2 * w, 2 * h, &work);
    Stretch(&work);
    std::swap(crop, work);
    shift = Affine{0.5, 0, static_cast<double>(x0), 0, 0.5, static_cast<double>(y0)};
  }
  const Affine fromHalf{2, 0, 0.5, 0, 2, 0.5};
  const size_t before = out->size();
  using_ = scanner;
  int pass = kPassPreview;
  switch (as) {
    case CropAs::kPlain: break;
    case CropAs::kInverted: pass = kPassInverted; break;
    case CropAs::kThresholded: pass = kPassThresholded; break;
    case CropAs::kSharpened: pass = kPassSharpened; break;
    case CropAs::kZoomed: pass = kPassZoom; break;
  }
  Scan(crop.plane, halved ? fromHalf.After(shift) : shift, pass, as != CropAs::kPlain, out);
  using_ = nullptr;
  // Fast: bars that run into an edge of the crop inside the picture (the
  // next label of a stack or a sheet) were measured short; their own
  // candidate reads them whole. (A thresholded crop may be cut along the
  // bars on purpose: a short code's retry.)
  if (!trim_edges_ || as == CropAs::kThresholded) return out->size() > before;
  const int scale = halved ? 2 : 1;
  const double ex0 = x0 > 0 ? scale * x0 + 2.0 : -1e9, ey0 = y0 > 0 ? scale * y0 + 2.0 : -1e9;
  const double ex1 = scale * x1 < input_.width ? scale * x1 - 3.0 : 1e9;
  const double ey1 = scale * y1 < input_.height ? scale * y1 - 3.0 : 1e9;
  out->erase(std::remove_if(out->begin() + static_cast<std::ptrdiff_t>(before), out->end(),
                            [&](const Found& f) {
                              if (IsMatrix(f.type)) return false;
                              // Only the ends of the bars count: the quiet
                              // zones may reach the crop's other edges.
                              const Bounds e = BoundsOf(f.quad);
                              const double vx = std::fabs(f.quad[3].x - f.quad[0].x);
                              const double vy = std::fabs(f.quad[3].y - f.quad[0].y);
                              return vy >= vx ? e.y0 < ey0 || e.y1 > ey1 : e.x0 < ex0 || e.x1 > ex1;
                            }),
             out->end());
  return out->size() > before;
}

void Engine::ReadPreview(const Plane& plane, std::vector<Found>* out) {
  out->clear();
  input_ = plane;
  if (plane.width != memory_w_ || plane.height != memory_h_) {
    memory_.clear();
    deferred_.clear();
    memory_w_ = plane.width;
    memory_h_ = plane.height;
  }
  if (std::min(plane.width, plane.height) < kCensusMinSide) {
    Scan(plane, Affine(), kPassPreview, false, out);
  } else {
    if (!census_) census_.reset(new Census);
    census_->Run(plane, &candidates_);
    ReadCandidates(plane, false, out);
  }
  memory_.clear();
  for (const Found& f : *out) {
    if (memory_.size() >= kMaxRemembered) break;
    // Our own decoders' symbols are found again by the census's cells.
    if (IsMatrix(f.type) && f.type != ZBAR_QRCODE) continue;
    const Bounds e = BoundsOf(f.quad);
    const double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
    // Room for a frame's worth of movement and for quiet zones.
    const double pad = 16 + 0.25 * std::max(x1 - x0, y1 - y0);
    Remembered m;
    m.x0 = std::max(0, static_cast<int>(x0 - pad));
    m.y0 = std::max(0, static_cast<int>(y0 - pad));
    m.x1 = std::min(plane.width, static_cast<int>(x1 + pad));
    m.y1 = std::min(plane.height, static_cast<int>(y1 + pad));
    m.qr = f.type == ZBAR_QRCODE;
    m.inverted = f.pass == kPassInverted;
    m.angle = std::atan2(f.quad[1].y - f.quad[0].y, f.quad[1].x - f.quad[0].x);
    if (m.x1 - m.x0 >= 8 && m.y1 - m.y0 >= 8) memory_.push_back(m);
  }
}

bool Engine::ReadCandidates(const Plane& plane, bool fast, std::vector<Found>* out) {
  double budget = 1.0 * plane.width * plane.height, retry_budget = 0.5 * budget;
  // Preview: the work bound (kFrameWork) on bars and two-finder QR codes;
  // `charge` while reading one of those, `deferred` when it did not fit.
  const double frame_pixels = static_cast<double>(plane.width) * plane.height;
  work_bound_ = fast ? HUGE_VAL : kFrameWork * std::max(1.0, frame_pixels / kFrameWorkPixels);
  double work = work_bound_, retry_work = 0.5 * work;
  bool charge = false, deferred = false;
  unread_.clear();
  size_t crops = 0;
  const size_t maxCrops = fast ? 2 * kMaxCrops : kMaxCrops;
  bool cut = false;
  trim_edges_ = fast;
  const auto afford = [&](int x0, int y0, int x1, int y1, double scale) {
    const double pixels = static_cast<double>(x1 - x0) * (y1 - y0) * scale;
    if (crops >= maxCrops || pixels > budget) {
      cut = true;
      return false;
    }
    ++crops;
    budget -= pixels;
    return true;
  };
  // QR codes by zbar's QR decoder alone; large ones on the halved copy
  // first, then (when that fails, or the blur was too much for it) at
  // full size.
  const Plane& half = census_->Half();
  // The crop [x0, x1) x [y0, y1) of the input, read on the halved copy.
  const auto scanHalf = [&](int x0, int y0, int x1, int y1, CropAs as, zbar_image_scanner_t* scanner) {
    return ScanCrop(half, true, x0 / 2, y0 / 2, std::min(x1 / 2, half.width), std::min(y1 / 2, half.height), as,
                    scanner, out);
  };
  // Preview, while charging: whether `visits` fit what is left of the work
  // bound (when not, the candidate waits for the next frame), and taking
  // them once the crop is read.
  const auto fits = [&](double visits) {
    if (!charge || visits <= work) return true;
    deferred = true;
    return false;
  };
  const auto take = [&](double visits) {
    if (charge) work -= visits;
  };
  const auto readQr = [&](int x0, int y0, int x1, int y1, bool halved, bool inverted) {
    const CropAs as = inverted ? CropAs::kInverted : CropAs::kPlain;
    const double area = static_cast<double>(x1 - x0) * (y1 - y0);
    if (halved) {
      if (!fits(0.5 * area) || !afford(x0, y0, x1, y1, 0.25)) return false;
      take(0.5 * area);
      if (scanHalf(x0, y0, x1, y1, as, qr_scanner_)) return true;
      // Preview: two finders of large modules on the halved copy alone
      // (what blur left of a code there, full size reads no better).
      if (charge && !fast) return false;
    } else if (charge && 2 * area > work_bound_) {
      // Preview: two finders too far apart for any frame's bound at full
      // size: the halved copy, where it fits.
      if (!fits(0.5 * area) || !afford(x0, y0, x1, y1, 0.25)) return false;
      take(0.5 * area);
      return scanHalf(x0, y0, x1, y1, as, qr_scanner_);
    }
    if (!fits(2 * area) || !afford(x0, y0, x1, y1, 1)) return false;
    take(2 * area);
    return ScanCrop(plane, false, x0, y0, x1, y1, as, qr_scanner_, out);
  };
  // Bars by the 1D decoders alone, along the scan lines their direction
  // needs (upright bars: rows only; lying ones: columns only).
  const auto barLines = [&](double across, int rowStep = 1, int columnStep = 1) {
    zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_X_DENSITY, across > 0.85 ? 0 : columnStep);
    zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, across < 0.5 ? 0 : rowStep);
  };
  const auto readBars = [&](int x0, int y0, int x1, int y1, double angle) {
    const double across = std::fabs(std::cos(angle));
    // Fast: room along the bars, as bars that end on the crop's edge are
    // taken for a neighbour's, cut short (ScanCrop).
    if (fast && across > 0.5) {
      const int pad = std::max(16, (y1 - y0) / 10);
      y0 = std::max(0, y0 - pad);
      y1 = std::min(plane.height, y1 + pad);
    }
    if (fast && across < 0.85) {
      const int pad = std::max(16, (x1 - x0) / 10);
      x0 = std::max(0, x0 - pad);
      x1 = std::min(plane.width, x1 + pad);
    }
    int rowStep = std::max(1, (y1 - y0) / kLinesPerCrop), columnStep = std::max(1, (x1 - x0) / kLinesPerCrop);
    const double area = static_cast<double>(x1 - x0) * (y1 - y0);
    const bool rows = across >= 0.5, columns = across <= 0.85;
    const auto visits = [&]() { return (rows ? area / rowStep : 0) + (columns ? area / columnStep : 0); };
    if (charge && visits() > work) {
      // Fewer lines, as long as enough cross the bars (a step held to the
      // crop's side, past which it only means one line).
      const double thin = visits() / std::max(work, 1.0);
      rowStep = static_cast<int>(std::min(std::ceil(rowStep * thin), y1 - y0 + 1.0));
      columnStep = static_cast<int>(std::min(std::ceil(columnStep * thin), x1 - x0 + 1.0));
      if ((rows && (y1 - y0) / rowStep < kMinLinesPerCrop) || (columns && (x1 - x0) / columnStep < kMinLinesPerCrop)) {
        deferred = true;
        return false;
      }
    }
    take(visits());
    if (!afford(x0, y0, x1, y1, 1)) return false;
    barLines(across, rowStep, columnStep);
    short_refused_ = false;
    bool got = ScanCrop(plane, false, x0, y0, x1, y1, CropAs::kPlain, bars_scanner_, out);
    // A short code that noise cut into few lines, or whose quiet zones
    // uneven light or noise hid: once more where it lay, against the local
    // mean, as the thresholded pass reads the picture. Across the bars the
    // whole crop (noise can cut a short code's box short there); along
    // them, the lines that read it and as many again on either side.
    // Retries have a budget of their own, so that large candidates in a
    // noisy frame cannot starve them.
    if (!got && short_refused_) {
      int rx0 = x0, ry0 = y0, rx1 = x1, ry1 = y1;
      const double rw = refused_.x1 - refused_.x0, rh = refused_.y1 - refused_.y0;
      if (across > 0.85) {
        ry0 = std::max(y0, static_cast<int>(std::floor(refused_.y0 - rh)));
        ry1 = std::min(y1, static_cast<int>(std::ceil(refused_.y1 + rh)));
      } else if (across < 0.5) {
        rx0 = std::max(x0, static_cast<int>(std::floor(refused_.x0 - rw)));
        rx1 = std::min(x1, static_cast<int>(std::ceil(refused_.x1 + rw)));
      }
      const double pixels = static_cast<double>(rx1 - rx0) * (ry1 - ry0);
      const double visits = charge ? pixels : 0;
      if (rx0 < rx1 && ry0 < ry1 && crops < maxCrops && pixels <= retry_budget && visits <= retry_work) {
        ++crops;
        retry_budget -= pixels;
        retry_work -= visits;
        got = ScanCrop(plane, false, rx0, ry0, rx1, ry1, CropAs::kThresholded, bars_scanner_, out);
      }
    }
    barLines(0.7);
    return got;
  };
  // Fast: a candidate the reads above missed, once more as the passes over
  // the whole picture would see it (thresholded, sharpened; small QR
  // modules enlarged, bars on the halved copy, where noise averages out).
  const auto readHarder = [&](const Candidate& c) {
    const int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    zbar_image_scanner_t* scanner = c.bars ? bars_scanner_ : qr_scanner_;
    const auto tryAs = [&](CropAs as, double scale) {
      return afford(x0, y0, x1, y1, scale) && ScanCrop(plane, false, x0, y0, x1, y1, as, scanner, out);
    };
    if (!c.bars) {
      if (c.inverted) return;
      if (!tryAs(CropAs::kThresholded, 1) && !tryAs(CropAs::kSharpened, 1) && c.module < 4) tryAs(CropAs::kZoomed, 4);
      return;
    }
    barLines(std::fabs(std::cos(c.angle)));
    if (!tryAs(CropAs::kThresholded, 1) && !tryAs(CropAs::kSharpened, 1) && afford(x0, y0, x1, y1, 0.25))
      scanHalf(x0, y0, x1, y1, CropAs::kPlain, bars_scanner_);
    barLines(0.7);
  };
  // Where the last frame's codes were: a code held in view reads there
  // even when this frame's census misses it (motion blur).
  for (const Remembered& m : memory_) {
    if (fast) break;
    if (m.qr) {
      readQr(m.x0, m.y0, m.x1, m.y1, std::min(m.x1 - m.x0, m.y1 - m.y0) >= kHalveSide, m.inverted);
    } else {
      readBars(m.x0, m.y0, m.x1, m.y1, m.angle);
    }
  }
  // A candidate whose middle lies on a code already read is that code.
  const auto known = [&](const Candidate& c) {
    const double cx = 0.5 * (c.x0 + c.x1), cy = 0.5 * (c.y0 + c.y1);
    return std::any_of(out->begin(), out->end(), [&](const Found& f) {
      const Bounds e = BoundsOf(f.quad);
      return cx >= e.x0 && cx <= e.x1 && cy >= e.y0 && cy <= e.y1;
    });
  };
  // Bars well off the rows and columns zbar scans along: cut out turned
  // upright, as the angled pass does.
  const auto readAngled = [&](const Candidate& c) {
    const double a = std::fmod(c.angle, kPi / 2);
    if (std::min(a, kPi / 2 - a) < 0.25) return false;
    const int cw = static_cast<int>(2 * c.half_u), ch = static_cast<int>(2 * c.half_v);
    if (cw < 8 || ch < 8) return false;
    // The resampling costs about an eighth of a scan line's pixel.
    const int step = std::max(1, ch / kLinesPerCrop);
    const double visits = static_cast<double>(cw) * ch * (1.0 / step + 0.125);
    if (!fits(visits) || !afford(0, 0, cw, ch, 2)) return false;
    take(visits);
    const double ux = std::cos(c.angle), uy = std::sin(c.angle), vx = -uy, vy = ux;
    const double ox = c.cx - c.half_u * ux - c.half_v * vx, oy = c.cy - c.half_u * uy - c.half_v * vy;
    Buffer crop, smooth;
    Resample(plane, ox, oy, ux, uy, vx, vy, cw, ch, &crop);
    smooth.bytes = crop.bytes;
    smooth.plane = {smooth.bytes.data(), cw, ch};
    SmoothColumns(&smooth, 3);
    Stretch(&smooth);
    // Upright now: along rows only.
    barLines(1, step);
    using_ = bars_scanner_;
    const size_t before = out->size();
    Scan(smooth.plane, Affine{ux, vx, ox, uy, vy, oy}, kPassAngled, true, out, &crop.plane);
    using_ = nullptr;
    barLines(0.7);
    return out->size() > before;
  };
  // How much a candidate and a leftover overlap: their common area over
  // their union's.
  const auto overlap = [&](const Candidate& c, const Deferred& d) {
    const double w = std::min(c.x1, d.x1) - std::max(c.x0, d.x0), h = std::min(c.y1, d.y1) - std::max(c.y0, d.y0);
    if (w <= 0 || h <= 0) return 0.0;
    const double either =
        static_cast<double>(c.x1 - c.x0) * (c.y1 - c.y0) + static_cast<double>(d.x1 - d.x0) * (d.y1 - d.y0) - w * h;
    return w * h / either;
  };
  const auto readOne = [&](const Candidate& c) {
    if (known(c)) return;
    charge = c.bars || c.weak;
    deferred = false;
    // Bars whose upright read the last frame made, and whose turned crop
    // did not fit: the turned crop alone.
    const size_t i = static_cast<size_t>(&c - candidates_.data());
    const size_t k = i < resume_.size() ? resume_[i] : deferred_.size();
    const bool upright = k < deferred_.size() && deferred_[k].angled;
    bool angled = false;
    if (!c.bars) {
      readQr(c.x0, c.y0, c.x1, c.y1, c.module >= kHalveModule, c.inverted);
    } else if ((upright || !readBars(c.x0, c.y0, c.x1, c.y1, c.angle)) && !deferred) {
      angled = true;
      readAngled(c);
    }
    if (deferred) unread_.push_back({c.x0, c.y0, c.x1, c.y1, angled});
    charge = false;
  };
  // QR codes with their three finders first; then those where the last
  // frame's codes were; then the candidates that the last frame left
  // unread, in the order it left them (so that a view with
  // more than a frame's work is read round and round, two-finder QR codes
  // too); then the other bars (Preview: those whose bars run on along their
  // length best first; text and texture run on less than a code's bars);
  // then the other QR codes of which two finders showed.
  std::vector<std::pair<size_t, size_t>>& order = order_;
  const auto runsOn = [&](size_t i) { return std::round(20 * candidates_[i].continuity); };
  const auto inOrder = [&](const auto& read) {
    // Each leftover goes on as the candidate that overlaps it most, by at
    // least half their union (a busy view's candidates overlap; a view held
    // or moving a little gives much the same boxes again).
    resume_.assign(candidates_.size(), deferred_.size());
    for (size_t k = 0; k < deferred_.size(); ++k) {
      size_t best = candidates_.size();
      double most = 0.5;
      for (size_t i = 0; i < candidates_.size(); ++i) {
        const double o = candidates_[i].bars || candidates_[i].weak ? overlap(candidates_[i], deferred_[k]) : 0;
        const bool unclaimed = resume_[i] == deferred_.size();
        if (unclaimed && o >= most) most = o, best = i;
      }
      if (best < candidates_.size()) resume_[best] = k;
    }
    for (const Candidate& c : candidates_)
      if (!c.bars && !c.weak) read(c);
    order.clear();
    for (size_t i = 0; i < candidates_.size(); ++i) {
      const Candidate& c = candidates_[i];
      if (!c.bars && !c.weak) continue;
      const size_t k = resume_[i];
      // Where a code was (the read at its place above missed, as a code
      // turned off the scan lines reads only from its turned crop); then
      // what was left over; not left over: bars, then two-finder QR codes.
      const bool was = !fast && std::any_of(memory_.begin(), memory_.end(), [&](const Remembered& m) {
        const int cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2, mx = (m.x0 + m.x1) / 2, my = (m.y0 + m.y1) / 2;
        return (cx >= m.x0 && cx < m.x1 && cy >= m.y0 && cy < m.y1) ||
               (mx >= c.x0 && mx < c.x1 && my >= c.y0 && my < c.y1);
      });
      order.emplace_back(was ? 0 : k < deferred_.size() ? 1 + k : 1 + deferred_.size() + (c.bars ? 0 : 1), i);
    }
    std::sort(order.begin(), order.end(), [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
      if (a.first != b.first) return a.first < b.first;
      if (!fast && runsOn(a.second) != runsOn(b.second)) return runsOn(a.second) > runsOn(b.second);
      return a.second < b.second;
    });
    for (const auto& o : order) read(candidates_[o.second]);
  };
  inOrder(readOne);
  if (!fast) {
    deferred_.swap(unread_);
    work_done_ = work_bound_ - work + (0.5 * work_bound_ - retry_work);
  }
  // Fast: then the candidates that read nothing, harder, in the same order.
  if (fast)
    inOrder([&](const Candidate& c) {
      if (!known(c)) readHarder(c);
    });
  trim_edges_ = false;
  ReadBlocks(plane, kPassBlocks, fast ? Census::kMaxBlocks : kPreviewBlocks, !fast, out);
  return cut;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
