// sharpest, burst, motion and brightness: the library's analyses on files.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Commands.h"

namespace camimg {

using namespace TavoCamImgSDK;

// Fills a table cell on the right to exactly width characters. Text that already reaches the width
// still gets one space, so the next column cannot run into it: Pad("ab", 4) gives "ab" and two
// spaces, Pad("abcdef", 4) gives seven characters.
std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// Sizes the name column from the longest name plus a gap of two. With at_least 6, names of 5 and 9
// characters give 11; an empty list gives 6.
size_t NameWidth(const std::vector<Input>& files, size_t at_least) {
  size_t w = at_least;
  for (const auto& f : files) w = std::max(w, f.name.size() + 2);
  return w;
}

namespace {

// Adds up the detector's cell values into the one sharpness score shown for a picture, so cells 3,
// 5 and 4 give 12. A null cell array ends the loop at once and yields 0.
int SumCells(const BlurDetector& d) {
  const int* cells = d.GetSubRectLaplaceAveVal();
  int sum = 0;
  for (int i = 0; cells && i < d.GetSubRectNum(); ++i) sum += cells[i];
  return sum;
}

// Fills on the left, so numbers line up at their last digit: Right(7, 2) gives " 7". A number
// wider than the column is kept whole, and unlike Pad no gap is added, so callers write their own
// separators. The size test comes first because width - s.size() is unsigned and would wrap.
std::string Right(long long v, int width) {
  std::string s = std::to_string(v);
  return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), ' ') + s;
}

// The index is used unchecked, so it must lie within files; a leftover -1 would read outside the
// vector.
json Pick(int index, const std::vector<Input>& files) {
  json p;
  p["index"] = index;
  PutName(p, files[index].name);
  return p;
}

}  // namespace

// ---- sharpest --------------------------------------------------------------

Outcome Sharpest(const std::vector<Input>& files) {
  Outcome o;
  o.command = "sharpest";
  const int n = static_cast<int>(files.size());
  // One array slot per file, all kept until after the loop, because the final choice compares the
  // detectors as a contiguous array. Slot i belongs to files[i], so the returned index can be used
  // on files directly.
  auto detectors = std::make_unique<BlurDetector[]>(files.size());
  const size_t width = NameWidth(files, 6);
  std::ostringstream text;
  text << " #  " << Pad("file", width) << "sharpness  cells\n";
  o.results["pictures"] = json::array();
  for (int i = 0; i < n; ++i) {
    auto bitmap = Load(files[i], ClrFmt_Gray, o);
    if (!bitmap) return o;
    o.inputs.push_back(InputEntry(files[i], bitmap.get()));
    detectors[i].Detect_AutoScale(bitmap.get());
    const int* cells = detectors[i].GetSubRectLaplaceAveVal();
    // With null cells the length added is 0, which makes an empty vector; the cell count is asked
    // for only when there are cells.
    std::vector<int> cell_values(cells, cells + (cells ? detectors[i].GetSubRectNum() : 0));
    const int sum = SumCells(detectors[i]);
    json p = Pick(i, files);
    p["sharpness"] = sum;
    p["cells"] = cell_values;
    o.results["pictures"].push_back(p);
    text << Right(i, 2) << "  " << Pad(files[i].name, width) << Right(sum, 9) << "  ";
    for (size_t c = 0; c < cell_values.size(); ++c) text << (c ? " " : "") << cell_values[c];
    text << "\n";
  }
  // The winner comes from the library's own comparison of the detectors; the sums computed above
  // are for display and play no part in it.
  const int best = BlurDetector::GetBestPicIndex(detectors.get(), n);
  o.results["sharpest"] = Pick(best, files);
  text << "sharpest: #" << best << " " << files[best].name << "\n";
  o.text = text.str();
  return o;
}

// ---- burst -----------------------------------------------------------------

Outcome Burst(const std::vector<Input>& files, bool night, const std::string& sheet, const std::string& save_best,
              int quality) {
  Outcome o;
  o.command = "burst";
  const int n = static_cast<int>(files.size());
  BurstPicsStartPosDetector burst;
  // Plain pointers in file order that own nothing. They are read again when the table is built, so
  // burst must stay in scope until then.
  std::vector<BlurDetector*> detectors;
  for (const auto& f : files) {
    auto bitmap = Load(f, ClrFmt_Gray, o);
    if (!bitmap) return o;
    o.inputs.push_back(InputEntry(f, bitmap.get()));
    // The night flag picks the derived detector here, and the same flag guards the static_cast to
    // that type further down. The two must change together, or the cast would treat a plain
    // BlurDetector as something it is not.
    BlurDetector* d = night ? new BlurAverageBrightnessDetector() : new BlurDetector();
    SmartPoint<BlurDetector> holder(d);
    d->Detect_AutoScale(bitmap.get());
    burst.AddPicture(holder);
    detectors.push_back(d);  // kept alive by the burst's holders
  }
  // Both indexes are read only once the status is kOk; until then -1 means no picture and must not
  // reach files.
  int start = -1, best = -1;
  const int status =
      night ? burst.CalculateBurstPicsPos_NightScene(start, best) : burst.CalculateBurstPicsPos(start, best);
  if (status != kOk) {
    Fail(o, "burst: a burst needs at least two pictures");
    return o;
  }

  const size_t width = NameWidth(files, 6);
  std::ostringstream text;
  text << " #  " << Pad("file", width) << "sharpness" << (night ? "  brightness" : "") << "  mark\n";
  o.results["night"] = night;
  o.results["pictures"] = json::array();
  // The same sums as in the table, kept in file order for the contact sheet.
  std::vector<int> scores;
  for (int i = 0; i < n; ++i) {
    const int sum = SumCells(*detectors[i]);
    scores.push_back(sum);
    json p = Pick(i, files);
    p["sharpness"] = sum;
    text << Right(i, 2) << "  " << Pad(files[i].name, width) << Right(sum, 9);
    if (night) {
      const int b = static_cast<BlurAverageBrightnessDetector*>(detectors[i])->GetAverageBrightness();
      p["brightness"] = b;
      text << "  " << Right(b, 10);
    }
    // One picture can hold both marks: if start and best are both 2, row 2 reads "effective start,
    // best" and the other rows stay blank.
    std::string mark = i == start ? "effective start" : "";
    if (i == best) mark += mark.empty() ? "best" : ", best";
    p["effective_start"] = i == start;
    p["best"] = i == best;
    text << (mark.empty() ? "" : "  " + mark) << "\n";
    o.results["pictures"].push_back(p);
  }
  o.results["effective_start"] = Pick(start, files);
  o.results["best"] = Pick(best, files);
  text << "effective start: #" << start << " " << files[start].name << "\n";
  text << "best picture:    #" << best << " " << files[best].name << "\n";
  // Files are written after the results are complete. If a write fails, the outcome keeps its JSON
  // results but has no text, since o.text is set at the very end.
  if (!sheet.empty()) {
    if (!ContactSheet(files, scores, start, best, sheet, quality, o)) return o;
    text << "contact sheet:   " << Shown(sheet) << "\n";
  }
  if (!save_best.empty()) {
    if (!CopyInput(files[best], save_best, "best picture", o)) return o;
    text << "best picture saved: " << Shown(save_best) << "\n";
  }
  o.text = text.str();
  return o;
}

// ---- motion ----------------------------------------------------------------

Outcome Motion(const std::vector<Input>& files, int threshold) {
  Outcome o;
  o.command = "motion";
  const size_t width = NameWidth(files, 6);
  std::ostringstream text;
  text << " #  " << Pad("file", width) << "edge points\n";
  // Features are computed once per frame and shared, because several detectors use each one: the
  // middle frame of three goes into pair 0-1, pair 1-2 and the whole series.
  std::vector<SmartPoint<MotionDetectFeature>> features;
  o.results["pictures"] = json::array();
  int first_w = 0, first_h = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    auto bitmap = Load(files[i], ClrFmt_Gray, o);
    if (!bitmap) return o;
    o.inputs.push_back(InputEntry(files[i], bitmap.get()));
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // The first frame fixes the size and each later one is compared with it, so a 640x480 frame
    // followed by a 640x481 one stops the run with both sizes in the message.
    if (i == 0) {
      first_w = w, first_h = h;
    } else if (w != first_w || h != first_h) {
      Fail(o,
           "motion: " + files[i].name + " is " + std::to_string(w) + "x" + std::to_string(h) + " but " + files[0].name +
               " is " + std::to_string(first_w) + "x" + std::to_string(first_h) +
               "; motion compares frames of one size",
           files[i].name);
      return o;
    }
    SmartPoint<MotionDetectFeature> feature(new MotionDetectFeature());
    feature->Detect_AutoScale(bitmap.get());
    features.push_back(feature);
    json p = Pick(static_cast<int>(i), files);
    p["edge_points"] = feature->GetTotalSobelPointNum();
    o.results["pictures"].push_back(p);
    text << Right(static_cast<long long>(i), 2) << "  " << Pad(files[i].name, width)
         << Right(feature->GetTotalSobelPointNum(), 11) << "\n";
  }
  if (features.size() < 2) {
    Fail(o, "motion: needs at least two frames");
    return o;
  }
  // Each neighbouring pair on its own, then the series as the library sees it.
  o.results["pairs"] = json::array();
  text << "pair    degree  moved\n";
  // Three frames give pairs 0-1 and 1-2. Writing the bound as i + 1 < size avoids subtracting from
  // an unsigned size. Each pair gets a new detector, so pictures of an earlier pair cannot
  // influence its degree.
  for (size_t i = 0; i + 1 < features.size(); ++i) {
    MotionDetector pair;
    pair.SetMoveThreashold(threshold);
    pair.AddPicture(features[i]);
    pair.AddPicture(features[i + 1]);
    MotionDetector::Result r{};
    pair.Calculate(r);
    json p;
    p["from"] = i;
    p["to"] = i + 1;
    p["degree"] = r.nMoveDegree;
    p["moved"] = r.bMoved;
    o.results["pairs"].push_back(p);
    text << Pad(std::to_string(i) + "-" + std::to_string(i + 1), 6) << Right(r.nMoveDegree, 6) << "%  "
         << (r.bMoved ? "yes" : "no") << "\n";
  }
  // The overall verdict is calculated from all frames together, not merged from the pair results,
  // so "moved" at the top level is a separate answer from the pairs list.
  MotionDetector series;
  series.SetMoveThreashold(threshold);
  for (auto& f : features) series.AddPicture(f);
  MotionDetector::Result result{};
  series.Calculate(result);
  o.results["moved"] = result.bMoved;
  o.results["degree"] = result.nMoveDegree;
  o.results["threshold"] = threshold;
  text << "moved: " << (result.bMoved ? "yes" : "no") << " (degree " << result.nMoveDegree << "%, threshold "
       << threshold << "%)\n";
  o.text = text.str();
  return o;
}

// ---- brightness ------------------------------------------------------------

Outcome Brightness(const Input& file, int target, const Input* like, const std::string& out, int quality) {
  Outcome o;
  o.command = "brightness";
  // A negative target means none was given, so 0 counts as a real request. The missing output path
  // is reported before any picture is loaded.
  const bool correct = target >= 0 || like != nullptr;
  if (correct && out.empty()) {
    Fail(o, "brightness: --target or --like needs -o OUT.jpg");
    return o;
  }
  // Loaded in colour, unlike the other analyses, because this same bitmap is later corrected in
  // place and written as the JPEG.
  auto bitmap = Load(file, ClrFmt_RGBA, o);
  if (!bitmap) return o;
  o.inputs.push_back(InputEntry(file, bitmap.get()));
  // Must be measured before the correction below, which changes the bitmap. Without a target or
  // reference this figure is the whole result.
  int before = 0;
  BrightnessTuner::GetAverageBrightness(bitmap.get(), before);
  o.results["brightness"] = before;
  std::ostringstream text;
  text << file.name << ": average brightness " << before << "\n";
  if (!correct) {
    o.text = text.str();
    return o;
  }
  // A reference wins over a target: when both are given, target is neither applied nor reported.
  if (like != nullptr) {
    auto reference = Load(*like, ClrFmt_RGBA, o);
    if (!reference) return o;
    json entry = InputEntry(*like, reference.get());
    entry["role"] = "reference";
    o.inputs.push_back(entry);
    int ref = 0;
    BrightnessTuner::GetAverageBrightness(reference.get(), ref);
    BrightnessTuner::SetAverageBrightnessAs(reference.get(), bitmap.get());
    o.results["reference_brightness"] = ref;
    text << like->name << ": average brightness " << ref << " (reference)\n";
  } else {
    BrightnessTuner::SetAverageBrightnessAs(target, bitmap.get());
    o.results["target"] = target;
  }
  // Measured again from the corrected pixels, so the report gives the brightness reached, which
  // need not equal the one asked for.
  int after = 0;
  BrightnessTuner::GetAverageBrightness(bitmap.get(), after);
  o.results["corrected_brightness"] = after;
  if (!WriteJpeg(*bitmap, out, quality, "corrected picture", o)) return o;
  text << "corrected: average brightness " << after << " -> " << Shown(out) << "\n";
  o.text = text.str();
  return o;
}

}  // namespace camimg
