// camimg: puts the camera image library to work on picture files, so its
// behaviour can be tried on one's own pictures before wiring it into an app.
// Every result is also available as JSON (--json); library log lines are shown
// only with -v.
#include <CLI/CLI.hpp>
#include <liblog_capture.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TavoCamImgSDK.h"
#include "samples_dir.h"

using namespace TavoCamImgSDK;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What a subcommand produced: an exit code, a human-readable text and the same
// facts as JSON. Errors are reported once, where they are found.
struct Outcome {
  int code = 0;
  std::string text;
  json data = json::object();
};

Outcome Fail(const std::string& message) {
  Outcome o;
  o.code = 1;
  o.data = {{"error", message}};
  o.text = message;
  return o;
}

std::string Base(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string DecodeError(int status) {
  switch (status) {
    case 2: return "picture too large to decode";
    case 3: return "cannot open file";
    case 4: return "not a JPEG file";
    case 5: return "corrupt JPEG data";
    default: return "cannot decode (status " + std::to_string(status) + ")";
  }
}

std::unique_ptr<Bitmap> Load(const std::string& path, eTavoCamImgClrFmt format, std::string* error) {
  ImageDecoderJPEG decoder;
  decoder.SetOutputFormat(format);
  Bitmap* bitmap = nullptr;
  int status = decoder.Decode(path.c_str(), &bitmap);
  if (status != 0) {
    *error = path + ": " + DecodeError(status);
    return nullptr;
  }
  return std::unique_ptr<Bitmap>(bitmap);
}

int Save(const Bitmap& bitmap, const std::string& path, std::string* error) {
  ImageEncoderJPEG encoder;
  int status = encoder.Encode(&bitmap, path.c_str(), 92);
  if (status != 0) *error = path + ": cannot write JPEG (status " + std::to_string(status) + ")";
  return status;
}

int SumCells(const BlurDetector& d) {
  const int* cells = d.GetSubRectLaplaceAveVal();
  int sum = 0;
  for (int i = 0; cells && i < d.GetSubRectNum(); ++i) sum += cells[i];
  return sum;
}

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// ---- sharpest --------------------------------------------------------------

Outcome Sharpest(const std::vector<std::string>& files) {
  const int n = static_cast<int>(files.size());
  auto detectors = std::make_unique<BlurDetector[]>(files.size());
  Outcome o;
  o.data["pictures"] = json::array();
  std::ostringstream text;
  text << " #  " << Pad("file", 28) << "sharpness  cells\n";
  for (int i = 0; i < n; ++i) {
    std::string error;
    auto bitmap = Load(files[i], ClrFmt_Gray, &error);
    if (!bitmap) return Fail(error);
    detectors[i].Detect_AutoScale(bitmap.get());
    const int* cells = detectors[i].GetSubRectLaplaceAveVal();
    std::vector<int> cell_values(cells, cells + (cells ? detectors[i].GetSubRectNum() : 0));
    const int sum = SumCells(detectors[i]);
    o.data["pictures"].push_back({{"file", files[i]}, {"sharpness", sum}, {"cells", cell_values}});
    char line[128];
    std::snprintf(line, sizeof line, "%2d  %s%9d  ", i, Pad(Base(files[i]), 28).c_str(), sum);
    text << line;
    for (size_t c = 0; c < cell_values.size(); ++c) text << (c ? " " : "") << cell_values[c];
    text << "\n";
  }
  const int best = BlurDetector::GetBestPicIndex(detectors.get(), n);
  o.data["sharpest"] = {{"index", best}, {"file", files[best]}};
  text << "sharpest: #" << best << " " << Base(files[best]) << "\n";
  o.text = text.str();
  return o;
}

// ---- burst -----------------------------------------------------------------

// Thumbnails in shooting order; frames before the effective start are dimmed
// and an orange bar marks the start, a green frame the best picture.
int ContactSheet(const std::vector<std::string>& files, int start, int best, const std::string& out,
                 std::string* error) {
  const int n = static_cast<int>(files.size());
  const int thumb = 240, gap = 12, bar = 8;
  const int cols = std::min(n, 4), rows = (n + cols - 1) / cols;
  std::vector<std::unique_ptr<Bitmap>> thumbs;
  int cell_h = 0;
  for (const auto& f : files) {
    ImageDecoderJPEG decoder;
    Bitmap* b = nullptr;
    int status = decoder.DecodeFromFile_Mem(f.c_str(), IImageDecoder::Scale_1_2, &b);
    std::unique_ptr<Bitmap> owned(b);
    if (status != 0) {
      *error = f + ": " + DecodeError(status);
      return 1;
    }
    if (owned->ScaleToNoMoreThan(thumb) != 0) {
      *error = f + ": picture too small for a thumbnail";
      return 1;
    }
    cell_h = std::max(cell_h, owned->GetHeight());
    thumbs.push_back(std::move(owned));
  }
  const int sheet_w = cols * (thumb + gap) + gap;
  const int sheet_h = rows * (cell_h + gap + bar + 4) + gap;
  Bitmap sheet(sheet_w, sheet_h, ClrFmt_RGBA);
  unsigned char* px = sheet.GetDataAddr();
  auto fill = [&](int x0, int y0, int x1, int y1, const unsigned char rgb[3]) {
    for (int y = std::max(0, y0); y < std::min(sheet_h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(sheet_w, x1); ++x) {
        unsigned char* p = px + (static_cast<size_t>(y) * sheet_w + x) * 4;
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
      }
  };
  const unsigned char background[3] = {40, 40, 44}, green[3] = {40, 220, 60}, orange[3] = {255, 150, 0};
  fill(0, 0, sheet_w, sheet_h, background);
  for (int i = 0; i < n; ++i) {
    const Bitmap& t = *thumbs[i];
    const int x0 = gap + (i % cols) * (thumb + gap);
    const int y0 = gap + (i / cols) * (cell_h + gap + bar + 4);
    if (i == best) fill(x0 - 4, y0 - 4, x0 + t.GetWidth() + 4, y0 + t.GetHeight() + 4, green);
    for (int y = 0; y < t.GetHeight(); ++y) {
      const unsigned char* s = t.GetDataAddrReadOnly() + static_cast<size_t>(y) * t.GetWidth() * 4;
      unsigned char* d = px + (static_cast<size_t>(y0 + y) * sheet_w + x0) * 4;
      for (int x = 0; x < t.GetWidth() * 4; ++x) d[x] = i < start ? s[x] / 3 : s[x];
    }
    if (i == start) fill(x0, y0 + t.GetHeight() + 6, x0 + t.GetWidth(), y0 + t.GetHeight() + 6 + bar, orange);
  }
  return Save(sheet, out, error);
}

Outcome Burst(const std::vector<std::string>& files, bool night, const std::string& sheet) {
  const int n = static_cast<int>(files.size());
  BurstPicsStartPosDetector burst;
  std::vector<BlurDetector*> detectors;
  for (const auto& f : files) {
    std::string error;
    auto bitmap = Load(f, ClrFmt_Gray, &error);
    if (!bitmap) return Fail(error);
    BlurDetector* d = night ? new BlurAverageBrightnessDetector() : new BlurDetector();
    SmartPoint<BlurDetector> holder(d);
    d->Detect_AutoScale(bitmap.get());
    burst.AddPicture(holder);
    detectors.push_back(d);  // kept alive by the burst's holders
  }
  int start = -1, best = -1;
  const int status = night ? burst.CalculateBurstPicsPos_NightScene(start, best) : burst.CalculateBurstPicsPos(start, best);
  if (status != 0) return Fail("a burst needs at least two pictures");

  Outcome o;
  std::ostringstream text;
  text << " #  " << Pad("file", 28) << "sharpness" << (night ? "  brightness" : "") << "\n";
  o.data["pictures"] = json::array();
  for (int i = 0; i < n; ++i) {
    json p = {{"file", files[i]}, {"sharpness", SumCells(*detectors[i])}};
    char line[160];
    std::snprintf(line, sizeof line, "%2d  %s%9d", i, Pad(Base(files[i]), 28).c_str(), SumCells(*detectors[i]));
    text << line;
    if (night) {
      const int b = static_cast<BlurAverageBrightnessDetector*>(detectors[i])->GetAverageBrightness();
      p["brightness"] = b;
      text << "  " << std::string(std::max(0, 10 - static_cast<int>(std::to_string(b).size())), ' ') << b;
    }
    text << (i == start ? "  <- effective start" : "") << (i == best ? "  <- best" : "") << "\n";
    o.data["pictures"].push_back(p);
  }
  o.data["night"] = night;
  o.data["effective_start"] = {{"index", start}, {"file", files[start]}};
  o.data["best"] = {{"index", best}, {"file", files[best]}};
  text << "effective start: #" << start << " " << Base(files[start]) << "\n";
  text << "best picture:    #" << best << " " << Base(files[best]) << "\n";
  if (!sheet.empty()) {
    std::string error;
    if (ContactSheet(files, start, best, sheet, &error) != 0) return Fail(error);
    o.data["sheet"] = sheet;
    text << "contact sheet:   " << sheet << "\n";
  }
  o.text = text.str();
  return o;
}

// ---- motion ----------------------------------------------------------------

Outcome Motion(const std::vector<std::string>& files, int threshold) {
  MotionDetector detector;
  detector.SetMoveThreashold(threshold);
  Outcome o;
  o.data["frames"] = json::array();
  std::ostringstream text;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string error;
    auto bitmap = Load(files[i], ClrFmt_Gray, &error);
    if (!bitmap) return Fail(error);
    auto* feature = new MotionDetectFeature();
    SmartPoint<MotionDetectFeature> holder(feature);
    feature->Detect_AutoScale(bitmap.get());
    detector.AddPicture(holder);
    o.data["frames"].push_back({{"file", files[i]}, {"edge_points", feature->GetTotalSobelPointNum()}});
    char line[160];
    std::snprintf(line, sizeof line, "%2zu  %s%8d edge points\n", i, Pad(Base(files[i]), 28).c_str(),
                  feature->GetTotalSobelPointNum());
    text << line;
  }
  MotionDetector::Result result{};
  if (detector.Calculate(result) != 0) return Fail("motion needs at least two frames");
  o.data["moved"] = result.bMoved;
  o.data["degree"] = result.nMoveDegree;
  o.data["threshold"] = threshold;
  text << "moved: " << (result.bMoved ? "yes" : "no") << " (degree " << result.nMoveDegree << "%, threshold "
       << threshold << "%)\n";
  o.text = text.str();
  return o;
}

// ---- brightness ------------------------------------------------------------

Outcome Brightness(const std::string& file, int target, const std::string& like, const std::string& out) {
  const bool correct = target >= 0 || !like.empty();
  if (correct && out.empty()) return Fail("brightness: --target or --like needs -o OUT.jpg");
  std::string error;
  auto bitmap = Load(file, ClrFmt_RGBA, &error);
  if (!bitmap) return Fail(error);
  int before = 0;
  BrightnessTuner::GetAverageBrightness(bitmap.get(), before);
  Outcome o;
  o.data = {{"file", file}, {"brightness", before}};
  std::ostringstream text;
  text << Base(file) << ": average brightness " << before << "\n";
  if (!correct) {
    o.text = text.str();
    return o;
  }
  if (!like.empty()) {
    auto reference = Load(like, ClrFmt_RGBA, &error);
    if (!reference) return Fail(error);
    int ref = 0;
    BrightnessTuner::GetAverageBrightness(reference.get(), ref);
    BrightnessTuner::SetAverageBrightnessAs(reference.get(), bitmap.get());
    o.data["reference"] = {{"file", like}, {"brightness", ref}};
    text << Base(like) << ": average brightness " << ref << " (reference)\n";
  } else {
    BrightnessTuner::SetAverageBrightnessAs(target, bitmap.get());
    o.data["target"] = target;
  }
  int after = 0;
  BrightnessTuner::GetAverageBrightness(bitmap.get(), after);
  if (Save(*bitmap, out, &error) != 0) return Fail(error);
  o.data["corrected"] = {{"file", out}, {"brightness", after}};
  text << "corrected: average brightness " << after << " -> " << out << "\n";
  o.text = text.str();
  return o;
}

// ---- qr --------------------------------------------------------------------

Outcome Qr(const std::string& file, const std::string& out, int timeout_ms) {
  std::string error;
  auto frame = Load(file, ClrFmt_Gray, &error);
  if (!frame) return Fail(error);
  bool found = false;
  {
    QrProcessor processor;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // As a preview loop would: offer the frame until the worker hands it back.
    while (!(found = processor.Process(frame.get())) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Outcome o;
  o.data = {{"file", file}, {"found", found}};
  std::ostringstream text;
  text << Base(file) << ": " << (found ? "code found, re-encoded code drawn" : "no code found") << "\n";
  if (!out.empty()) {
    if (Save(*frame, out, &error) != 0) return Fail(error);
    o.data["output"] = out;
    text << "frame written to " << out << "\n";
  }
  o.text = text.str();
  return o;
}

// ---- nv21 / jpeg -----------------------------------------------------------

Outcome Nv21(const std::string& file, const std::string& dir) {
  Buffer* raw = nullptr;
  int w = 0, h = 0;
  int status = YUVutils::DecodeJpegFileToYVU420sp(file.c_str(), &raw, &w, &h);
  std::unique_ptr<Buffer> frame(raw);
  if (status != 0) return Fail(file + ": " + DecodeError(status));
  if (!frame) return Fail(file + ": picture has no pixels");
  // The size travels in the name, as the library's frame files do.
  const std::string out = (fs::path(dir) / ("tavo_" + std::to_string(w) + "x" + std::to_string(h) + "_nv21.yuv")).string();
  if (FileWriter::Write(out.c_str(), frame->GetBufAddr(), static_cast<unsigned>(frame->GetSize())) != 0)
    return Fail(out + ": cannot write frame");
  Outcome o;
  o.data = {{"file", file}, {"frame", out}, {"width", w}, {"height", h}, {"bytes", frame->GetSize()}};
  o.text = Base(file) + ": NV21 frame " + std::to_string(w) + "x" + std::to_string(h) + " (" +
           std::to_string(frame->GetSize()) + " bytes) -> " + out + "\n";
  return o;
}

Outcome Jpeg(const std::string& file, bool nv12, const std::string& out) {
  const std::string name = Base(file);
  int w = 0, h = 0;
  if (!YUVutils::GusseYUV420spSizeByFileName(name.c_str(), &w, &h, nullptr, nullptr))
    return Fail(file + ": cannot tell the frame size from the name (expected tavo_<W>x<H>_<anything>)");
  if (w % 2 || h % 2) return Fail(file + ": frame sides must be even, the name says " + std::to_string(w) + "x" + std::to_string(h));
  FileReader reader;
  const int status = reader.Read(file.c_str());
  if (status != 0) return Fail(file + ": cannot open file");
  const long long need = static_cast<long long>(w) * h * 3 / 2;
  if (reader.GetReadLength() != need)
    return Fail(file + ": has " + std::to_string(reader.GetReadLength()) + " bytes, a " + std::to_string(w) + "x" +
                std::to_string(h) + " frame has " + std::to_string(need));
  const int st = nv12 ? YUVutils::EncodeYUV420spToJpegFile(reader.GetReadBuffer(), w, h, out.c_str())
                      : YUVutils::EncodeYVU420spToJpegFile(reader.GetReadBuffer(), w, h, out.c_str());
  if (st != 0) return Fail(out + ": cannot write JPEG (status " + std::to_string(st) + ")");
  Outcome o;
  o.data = {{"frame", file}, {"layout", nv12 ? "NV12" : "NV21"}, {"width", w}, {"height", h}, {"output", out}};
  o.text = name + ": " + (nv12 ? "NV12 " : "NV21 ") + std::to_string(w) + "x" + std::to_string(h) + " -> " + out + "\n";
  return o;
}

// ---- demo ------------------------------------------------------------------

Outcome Demo(const std::string& samples, const std::string& out) {
  auto sample = [&](const std::string& name) { return (fs::path(samples) / name).string(); };
  auto output = [&](const std::string& name) { return (fs::path(out) / name).string(); };
  if (!fs::exists(sample("scene.jpg"))) return Fail(samples + ": no samples there (expected scene.jpg, burst_*.jpg, ...)");
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return Fail(out + ": cannot create folder");

  std::vector<std::string> burst, night;
  for (int i = 0; i < 6; ++i) burst.push_back(sample("burst_0" + std::to_string(i) + ".jpg"));
  for (int i = 0; i < 5; ++i) night.push_back(sample("night_0" + std::to_string(i) + ".jpg"));

  struct Row {
    std::string step, input, result, output;
  };
  std::vector<Row> rows;
  Outcome o;
  o.data["steps"] = json::array();
  auto add = [&](const std::string& step, const std::string& input, const Outcome& r, const std::string& result,
                 const std::string& written) {
    rows.push_back({step, input, r.code ? "FAILED: " + r.text : result, written});
    o.data["steps"].push_back({{"step", step}, {"result", r.data}});
    if (r.code) o.code = 1;
  };

  Outcome r = Sharpest(burst);
  add("sharpest", "burst_00..05", r, r.code ? "" : "sharpest " + Base(r.data["sharpest"]["file"]), "");
  r = Burst(burst, false, output("burst_sheet.jpg"));
  add("burst", "burst_00..05", r,
      r.code ? "" : "start " + Base(r.data["effective_start"]["file"]) + ", best " + Base(r.data["best"]["file"]),
      "burst_sheet.jpg");
  r = Burst(night, true, output("night_sheet.jpg"));
  add("burst --night", "night_00..04", r,
      r.code ? "" : "start " + Base(r.data["effective_start"]["file"]) + ", best " + Base(r.data["best"]["file"]),
      "night_sheet.jpg");
  r = Motion({sample("still_a.jpg"), sample("still_b.jpg")}, 20);
  add("motion", "still_a, still_b", r,
      r.code ? "" : std::string(r.data["moved"] ? "moved" : "still") + ", degree " + std::to_string(int(r.data["degree"])) + "%",
      "");
  r = Motion({sample("still_a.jpg"), sample("moved_b.jpg")}, 20);
  add("motion", "still_a, moved_b", r,
      r.code ? "" : std::string(r.data["moved"] ? "moved" : "still") + ", degree " + std::to_string(int(r.data["degree"])) + "%",
      "");
  r = Brightness(sample("night_00.jpg"), -1, sample("scene.jpg"), output("night_00_like_scene.jpg"));
  add("brightness --like", "night_00, scene", r,
      r.code ? "" : std::to_string(int(r.data["brightness"])) + " -> " + std::to_string(int(r.data["corrected"]["brightness"])),
      "night_00_like_scene.jpg");
  r = Qr(sample("qr_frame.jpg"), output("qr_result.jpg"), 10000);
  add("qr", "qr_frame", r, r.code ? "" : (r.data["found"] ? "code found" : "no code"), "qr_result.jpg");
  r = Nv21(sample("odd_642x481.jpg"), out);
  std::string frame = r.code ? "" : std::string(r.data["frame"]);
  add("nv21", "odd_642x481", r,
      r.code ? "" : std::to_string(int(r.data["width"])) + "x" + std::to_string(int(r.data["height"])) + " NV21",
      Base(frame));
  if (!frame.empty()) {
    r = Jpeg(frame, false, output("odd_from_nv21.jpg"));
    add("jpeg", Base(frame), r, r.code ? "" : "encoded", "odd_from_nv21.jpg");
  }

  std::ostringstream text;
  text << "camimg demo: samples from " << samples << ", outputs in " << out << "\n\n";
  text << Pad("step", 18) << Pad("input", 22) << Pad("result", 38) << "output\n";
  for (const auto& row : rows) text << Pad(row.step, 18) << Pad(row.input, 22) << Pad(row.result, 38) << row.output << "\n";
  o.data["output_dir"] = out;
  o.text = text.str();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"camimg: tries the camera image library on picture files"};
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", "camimg " TAVOCAMIMGSDK_VERSION_STRING);
  bool as_json = false, verbose = false;
  app.add_flag("--json", as_json, "print results as JSON");
  app.add_flag("-v,--verbose", verbose, "show the library's log lines on stderr");

  std::vector<std::string> files;
  std::string out, like, samples = DefaultSamplesDir(), sheet;
  bool night = false, nv12 = false;
  int threshold = 20, target = -1, timeout_ms = 5000;

  auto* sharpest = app.add_subcommand("sharpest", "sharpness of each JPEG and the sharpest one");
  sharpest->add_option("FILE", files, "JPEG files")->required()->check(CLI::ExistingFile);

  auto* burst = app.add_subcommand("burst", "effective start and best picture of a burst (files in shooting order)");
  burst->add_option("FILE", files, "JPEG files")->required()->check(CLI::ExistingFile);
  burst->add_flag("--night", night, "night scene: look for a brightness step first");
  burst->add_option("--sheet", sheet, "write a contact sheet JPEG");

  auto* motion = app.add_subcommand("motion", "whether the scene moved across the frames");
  motion->add_option("FILE", files, "JPEG frames in order")->required()->check(CLI::ExistingFile);
  motion->add_option("--threshold", threshold, "movement threshold in percent")->check(CLI::Range(0, 100));

  auto* bright = app.add_subcommand("brightness", "average brightness, and its correction");
  bright->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(CLI::ExistingFile);
  auto* target_opt = bright->add_option("--target", target, "bring the average to this value")->check(CLI::Range(0, 255));
  bright->add_option("--like", like, "bring the average to that of this JPEG")->check(CLI::ExistingFile)->excludes(target_opt);
  bright->add_option("-o,--output", out, "corrected JPEG");

  auto* qr = app.add_subcommand("qr", "recognise a code in the picture as a preview frame");
  qr->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(CLI::ExistingFile);
  qr->add_option("-o,--output", out, "write the frame handed back");
  qr->add_option("--timeout", timeout_ms, "how long to wait, in milliseconds")->check(CLI::Range(1, 600000));

  auto* nv21 = app.add_subcommand("nv21", "JPEG to an NV21 frame file named tavo_<W>x<H>_nv21.yuv");
  nv21->add_option("FILE", files, "JPEG file")->required()->expected(1)->check(CLI::ExistingFile);
  nv21->add_option("-o,--output", out, "folder for the frame (default: current)")->check(CLI::ExistingDirectory);

  auto* jpeg = app.add_subcommand("jpeg", "NV21 (or NV12) frame file to JPEG; the size comes from the name");
  jpeg->add_option("FRAME", files, "frame file tavo_<W>x<H>_...")->required()->expected(1)->check(CLI::ExistingFile);
  jpeg->add_flag("--nv12", nv12, "the frame is NV12 (U before V)");
  jpeg->add_option("-o,--output", out, "JPEG to write")->required();

  auto* demo = app.add_subcommand("demo", "run every subcommand on the bundled samples");
  demo->add_option("--samples", samples, "samples folder")->check(CLI::ExistingDirectory);
  demo->add_option("-o,--output", out, "folder for the outputs (default: demo-out)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "camimg: %s\n", e.what());
    return 2;
  }

  liblog_set_stderr_enabled(verbose ? 1 : 0);

  Outcome o;
  if (*sharpest) o = Sharpest(files);
  else if (*burst) o = Burst(files, night, sheet);
  else if (*motion) o = Motion(files, threshold);
  else if (*bright) o = Brightness(files[0], target, like, out);
  else if (*qr) o = Qr(files[0], out, timeout_ms);
  else if (*nv21) o = Nv21(files[0], out.empty() ? "." : out);
  else if (*jpeg) o = Jpeg(files[0], nv12, out);
  else if (*demo) o = Demo(samples, out.empty() ? "demo-out" : out);

  if (o.code != 0 && !as_json) {
    std::fprintf(stderr, "camimg: %s\n", o.text.c_str());
    return o.code;
  }
  if (as_json) {
    std::printf("%s\n", o.data.dump(2).c_str());
    if (o.code != 0) std::fprintf(stderr, "camimg: %s\n", o.data.value("error", std::string("failed")).c_str());
  } else {
    std::fputs(o.text.c_str(), stdout);
  }
  return o.code;
}
