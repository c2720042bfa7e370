// demo: every subcommand once on the bundled samples, as one table.
#include <filesystem>
#include <sstream>

#include "Commands.h"

namespace camimg {

namespace fs = std::filesystem;

namespace {

// The last part of the name an object of a document holds.
std::string Base(const json& object) { return fs::path(NameOf(object)).filename().string(); }

}  // namespace

// Runs the steps one after another, reusing r for each outcome. A failed step becomes a FAILED row
// and the rest still run; only missing samples or an output folder that cannot be made end the
// demo early.
Outcome Demo(const std::string& samples, const std::string& out) {
  Outcome o;
  o.command = "demo";
  // Name and path are both the full path, which is why Base cuts names down to their last part for
  // the table.
  auto sample = [&](const std::string& name) {
    const std::string p = (fs::path(samples) / name).string();
    return Input{p, p};
  };
  auto output = [&](const std::string& name) { return (fs::path(out) / name).string(); };
  json samples_entry;
  PutName(samples_entry, samples);
  o.inputs.push_back(samples_entry);
  // Only scene.jpg is probed. Another missing sample shows up as a failure of the step that needs
  // it.
  if (!fs::exists(sample("scene.jpg").path)) {
    Fail(o, samples + ": no samples there (expected scene.jpg, burst_*.jpg, ...)", samples);
    return o;
  }
  std::error_code ec;
  // The error_code form reports through ec instead of throwing, and a folder that already exists
  // is not an error.
  fs::create_directories(out, ec);
  if (ec) {
    Fail(o, out + ": cannot create the folder", out, ec.value());
    return o;
  }

  std::vector<Input> burst, night;
  for (int i = 0; i < 6; ++i) burst.push_back(sample("burst_0" + std::to_string(i) + ".jpg"));
  for (int i = 0; i < 5; ++i) night.push_back(sample("night_0" + std::to_string(i) + ".jpg"));

  struct Row {
    std::string step, input, result, output;
  };
  std::vector<Row> rows;
  o.results["steps"] = json::array();
  // Records a step twice, as a table row and as its full document, and copies its outputs up so
  // the demo lists every file its steps report. On failure it sets just the code; the message
  // follows at the end, once the table exists.
  auto add = [&](const std::string& step, const std::string& input, const Outcome& r, const std::string& result,
                 const std::string& written) {
    const bool failed = r.code != kExitOk;
    rows.push_back(
        {step, input, failed ? "FAILED: " + (r.message.empty() ? std::string("failed") : r.message) : result, written});
    json s;
    s["step"] = step;
    s["document"] = Document(r);
    o.results["steps"].push_back(s);
    for (const auto& w : r.outputs) o.outputs.push_back(w);
    if (failed) o.code = kExitFailed;
  };
  auto start_best = [](const Outcome& r) {
    return "start " + Base(r.results["effective_start"]) + ", best " + Base(r.results["best"]);
  };
  auto motion = [](const Outcome& r) {
    return std::string(r.results["moved"].get<bool>() ? "moved" : "still") + ", degree " +
           std::to_string(r.results["degree"].get<int>()) + "%";
  };

  Outcome r = Sharpest(burst);
  // The result text is built before add is called, so each call tests r.code first: a failed
  // outcome may lack the fields being read.
  add("sharpest", "burst_00..05", r, r.code ? "" : "sharpest " + Base(r.results["sharpest"]), "");
  r = Burst(burst, false, output("burst_sheet.jpg"), "", kDefaultQuality);
  add("burst", "burst_00..05", r, r.code ? "" : start_best(r), "burst_sheet.jpg");
  r = Burst(night, true, output("night_sheet.jpg"), "", kDefaultQuality);
  add("burst --night", "night_00..04", r, r.code ? "" : start_best(r), "night_sheet.jpg");
  r = Motion({sample("still_a.jpg"), sample("still_b.jpg")}, 20);
  add("motion", "still_a, still_b", r, r.code ? "" : motion(r), "");
  r = Motion({sample("still_a.jpg"), sample("moved_b.jpg")}, 20);
  add("motion", "still_a, moved_b", r, r.code ? "" : motion(r), "");
  const Input scene = sample("scene.jpg");
  // The -1 means no target, so the scene picture alone sets the brightness.
  r = Brightness(sample("night_00.jpg"), -1, &scene, output("night_00_like_scene.jpg"), kDefaultQuality);
  add("brightness --like", "night_00, scene", r,
      r.code ? ""
             : std::to_string(r.results["brightness"].get<int>()) + " -> " +
                   std::to_string(r.results["corrected_brightness"].get<int>()),
      "night_00_like_scene.jpg");
  r = Qr(sample("qr_frame.jpg"), output("qr_result.jpg"), 10000, kDefaultQuality);
  add("qr", "qr_frame", r, r.code == kExitOk ? "code found: " + r.results["symbol"].get<std::string>() : "",
      "qr_result.jpg");
  r = Scan({sample("qr_frame.jpg")}, TavoCamImgSDK::CodeReader_Thorough, false, output("qr_frame_codes.jpg"),
           kDefaultQuality);
  // Gives the outcome a message for the FAILED cell when the scan ran but found nothing.
  if (r.code == kExitNoCode) Fail(r, "no code found");
  const size_t codes = r.code ? 0 : r.results["codes"].size();
  add("scan", "qr_frame", r,
      r.code ? ""
             : std::to_string(codes) + (codes == 1 ? " code: " : " codes, first: ") +
                   r.results["codes"][0]["symbol"].get<std::string>(),
      "qr_frame_codes.jpg");
  // Takes the folder, not a file path, because Nv21 builds the file name from the picture size.
  r = Nv21(sample("odd_642x481.jpg"), out);
  // Saved before r is overwritten, since the jpeg step reads this file back. It stays empty if
  // nv21 failed, and the jpeg step is then skipped without a row.
  const std::string frame = r.code ? "" : NameOf(r.outputs[0]);
  add("nv21", "odd_642x481", r,
      r.code ? ""
             : std::to_string(r.results["width"].get<int>()) + "x" + std::to_string(r.results["height"].get<int>()) +
                   " NV21",
      fs::path(frame).filename().string());
  if (!frame.empty()) {
    r = Jpeg(Input{frame, frame}, false, output("odd_from_nv21.jpg"));
    add("jpeg", fs::path(frame).filename().string(), r, r.code ? "" : "encoded", "odd_from_nv21.jpg");
  }

  std::ostringstream text;
  text << "camimg demo: samples from " << samples << ", outputs in " << out << "\n\n";
  text << Pad("step", 18) << Pad("input", 22) << Pad("result", 38) << "output\n";
  for (const auto& row : rows) {
    std::string line = Pad(row.step, 18) + Pad(row.input, 22) + Pad(row.result, 38) + row.output;
    // Steps without an output would end in padding. The erase starts just after the last character
    // that is not a space.
    line.erase(line.find_last_not_of(' ') + 1);
    text << line << "\n";
  }
  PutName(o.results, out, "output_dir");
  o.text = text.str();
  if (o.code != kExitOk) Fail(o, "demo: a step failed (see the table)");
  return o;
}

}  // namespace camimg
