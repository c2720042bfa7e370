// Runs every file-reading camimg subcommand as a process on bad and odd
// inputs: each must fail with its exit code (1, or 2 for an argument the
// parser refuses), say why, not crash or hang, and write no output file.
// Also file names that are not UTF-8, in and out: --json still prints a
// document, with such a name as "file": null and "file_hex".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "odd_jpegs.h"
#include "temp_dir.h"

namespace {

using tavotest::JpegKind;
namespace fs = std::filesystem;

// One finished run of the tool. Both streams are read back from files once the process has ended,
// so a test can check status, report and error text together.
struct ToolRun {
  int code;  // exit code; -1 when killed by a signal
  std::string out, err;
};

class CamimgBadInputTest : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture. The output folder has to exist first, because
  // ExpectRefused calls fs::is_empty on it, which throws for a path that is not there.
  void SetUp() override {
    fs::create_directory(Out());
    good_ = dir_.Write("good.jpg", tavotest::OddJpeg(JpegKind::kBaseline, 320, 240));
  }

  // Commands aim their output files into this folder, so "wrote no output" comes down to "the
  // folder is empty".
  std::string Out() const { return dir_.File("out"); }

  // The tool under `timeout`, so that a read that blocks fails the test
  // instead of stalling it.
  ToolRun Camimg(const std::string& args) {
    // The captured streams lie beside the output folder, not in it, so they never count as an
    // output. Each run overwrites the last one's, which is why both are read into the result
    // before returning.
    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    // The arguments go to the shell as they stand, so callers must put paths in single quotes, and
    // no path may hold a single quote itself.
    const std::string cmd =
        "timeout -s KILL 120 '" + std::string(CAMIMG_BIN) + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    // A tool that dies by a signal shows up either as -1 or, when the shell or timeout passes it
    // on as a status, as 128 plus the signal number (137 for SIGKILL). Callers have to treat both
    // as a crash or a hang.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }

  // Bad inputs by name; the frame names carry a size for `camimg jpeg`.
  std::vector<std::pair<std::string, std::string>> BadInputs() {
    // The damaged files are cut or patched from this one valid picture, so each differs from a
    // readable JPEG in one known way.
    const std::string real = tavotest::OddJpeg(JpegKind::kRestarts, 320, 240);
    const std::vector<size_t> markers = tavotest::MarkerOffsets(real);
    size_t sos = 0;
    for (size_t at : markers) {
      // Each offset points at a marker's 0xFF, and the byte after it is the marker code; 0xDA
      // starts the scan. The cast matters where char is signed: 0xDA would read as -38 and never
      // match. Cutting at this offset keeps the header segments and drops the scan.
      if (static_cast<uint8_t>(real[at + 1]) == 0xDA) sos = at;
    }
    // Nothing ever writes to this FIFO, so a plain open for reading would block for good. Only the
    // timeout in Camimg turns that into a failed check.
    mkfifo(dir_.File("fifo").c_str(), 0600);
    fs::create_directory(dir_.File("folder"));
    // The cut in the data falls on marker number size / 2 + 6, so the picture needs at least 13
    // markers: with 13 the index is 12, the last one. Dropping the final two bytes removes just
    // the EOI marker. The last four entries are paths that are not regular files, or not there at
    // all.
    return {
        {"empty", dir_.Write("empty.jpg", "")},
        {"cut in the header", dir_.Write("cut_header.jpg", real.substr(0, sos))},
        {"cut in the data", dir_.Write("cut_data.jpg", real.substr(0, markers[markers.size() / 2 + 6]))},
        {"cut before EOI", dir_.Write("cut_eoi.jpg", real.substr(0, real.size() - 2))},
        {"65535 x 65535 header", dir_.Write("huge.jpg", tavotest::WithSides(real, 65535, 65535))},
        {"65500 x 65500 header", dir_.Write("large.jpg", tavotest::WithSides(real, 65500, 65500))},
        {"CMYK", dir_.Write("cmyk.jpg", tavotest::OddJpeg(JpegKind::kCmyk, 320, 240))},
        {"12-bit", dir_.Write("twelve.jpg", tavotest::AsTwelveBit(real))},
        {"folder", dir_.File("folder")},
        {"FIFO", dir_.File("fifo")},
        {"/dev/zero", "/dev/zero"},
        {"missing", dir_.File("missing.jpg")},
    };
  }

  // Runs the command twice, plain and then with --json, and expects the same refusal from both.
  // The arguments must send any output into Out(), or a stray file would go unseen.
  void ExpectRefused(const std::string& what, const std::string& args) {
    SCOPED_TRACE(what + ": camimg " + args);
    const ToolRun r = Camimg(args);
    // Either code will do, since the same list holds inputs the parser turns down and inputs that
    // fail only when read. A crash or a timeout gives -1 or 128 and up, and so fails here.
    EXPECT_TRUE(r.code == 1 || r.code == 2) << "exit " << r.code << "\n" << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(fs::is_empty(Out())) << "an output was written";
    // The checks above do not stop the function, so the folder is made anew; a file left by the
    // first run would otherwise be blamed on the JSON run as well.
    fs::remove_all(Out());
    fs::create_directory(Out());
    // The JSON report is an error, not a result.
    const ToolRun j = Camimg("--json " + args);
    EXPECT_EQ(j.code, r.code);
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing. Such
    // output, or none, is let through here; only a document that parses must carry an "error" key.
    const nlohmann::json report = nlohmann::json::parse(j.out, nullptr, false);
    if (!report.is_discarded() && !j.out.empty()) {
      EXPECT_TRUE(report.contains("error")) << j.out;
    }
    EXPECT_TRUE(fs::is_empty(Out())) << "an output was written";
  }

  tavotest::TempDir dir_;
  // Path of a valid 320 x 240 JPEG, used where a command needs a sound picture next to the bad
  // one.
  std::string good_;
};

// Puts each bad input in each place a picture can take: alone, between two good ones, second of a
// pair, and as the --like reference. That is 7 commands for 12 inputs, each run twice, or 168
// processes.
TEST_F(CamimgBadInputTest, JpegReadingSubcommands) {
  // The quotes close before a file name is added, as in '/tmp/x/out'/b.jpg; the shell joins the
  // two parts into one word.
  const std::string out = "'" + Out() + "'";
  for (const auto& [what, path] : BadInputs()) {
    const std::string in = "'" + path + "'";
    const std::string good = "'" + good_ + "'";
    ExpectRefused(what, "sharpest " + in);
    ExpectRefused(what, "burst " + good + " " + in + " " + good + " --sheet " + out + "/sheet.jpg");
    ExpectRefused(what, "motion " + good + " " + in);
    ExpectRefused(what, "brightness " + in + " --target 128 -o " + out + "/b.jpg");
    ExpectRefused(what, "brightness " + good + " --like " + in + " -o " + out + "/b.jpg");
    ExpectRefused(what, "qr " + in + " --timeout 3000 -o " + out + "/q.jpg");
    ExpectRefused(what, "nv21 " + in + " -o " + out);
  }
}

TEST_F(CamimgBadInputTest, FrameFiles) {
  // Frame names carry the size; the files behind them are too short, or no
  // files at all.
  fs::create_directory(dir_.File("frames"));
  const std::string frames = dir_.File("frames") + "/";
  // A 64 x 48 frame takes 64 * 48 * 3 / 2 = 4608 bytes. The short file has 3072, enough for the
  // luma plane but with no chroma behind it.
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", dir_.Write("frames/tavo_64x48_empty.yuv", "")},
      {"short", dir_.Write("frames/tavo_64x48_short.yuv", std::string(64 * 48, 'x'))},
  };
  for (const auto& [what, target] : BadInputs()) {
    // The list grows with each pass, so its size gives a fresh number: the links run from
    // tavo_64x48_2.yuv to tavo_64x48_13.yuv.
    const std::string link = frames + "tavo_64x48_" + std::to_string(inputs.size()) + ".yuv";
    // A link gives the bad input a name with a size in it without copying, which /dev/zero or a
    // FIFO would not allow. The target need not exist, so the missing file becomes a dangling
    // link.
    fs::create_symlink(target, link);
    inputs.push_back({what, link});
  }
  for (const auto& [what, path] : inputs) {
    ExpectRefused(what, "jpeg '" + path + "' -o '" + Out() + "/frame.jpg'");
    ExpectRefused(what, "jpeg --nv12 '" + path + "' -o '" + Out() + "/frame.jpg'");
  }
}

// ---- file names that are not UTF-8 -----------------------------------------

// Lowercase hex, two digits a byte, as camimg writes "hex" and "file_hex".
std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 and not a
  // negative one. For 0xc3 the digits are kDigits[12] and kDigits[3], "c3".
  for (unsigned char c : bytes) s += kDigits[c >> 4], s += kDigits[c & 15];
  return s;
}

// Every object of the document keeps the rule: a key K_hex only beside a null
// K, and a null "file" always with its "file_hex".
void ExpectNameRule(const nlohmann::json& j, const std::string& where) {
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      const size_t n = key.size();
      // The length test keeps a key that is just "_hex" out, as it has no base name. For
      // "file_hex", n is 8 and the base is "file".
      if (n > 4 && key.compare(n - 4, 4, "_hex") == 0) {
        const std::string base = key.substr(0, n - 4);
        // The contains check has to come first: operator[] on a const object must not be given a
        // key that is absent.
        EXPECT_TRUE(j.contains(base) && j[base].is_null()) << where << ": " << key << " beside " << j.dump();
        EXPECT_TRUE(value.is_string()) << where << ": " << key;
      }
    }
    // The other direction is asked of "file" only; other keys may be null for reasons of their
    // own.
    if (j.contains("file") && j["file"].is_null()) {
      EXPECT_TRUE(j.contains("file_hex")) << where << ": null file without file_hex: " << j.dump();
    }
    // The path grows on the way down, as in "/inputs/0", so a failure tells which nested object
    // broke the rule. Documents embedded in demo's steps are reached this way too.
    for (const auto& [key, value] : j.items()) ExpectNameRule(value, where + "/" + key);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) ExpectNameRule(j[i], where + "/" + std::to_string(i));
  }
}

// Adds files and folders whose names are not valid UTF-8, each broken in a different way, and a
// table-driven check of the JSON document. The file system must accept such names.
class CamimgNameTest : public CamimgBadInputTest {
 protected:
  void SetUp() override {
    // Must come first: it creates good_, which the next line copies.
    CamimgBadInputTest::SetUp();
    bad_ = Copy(good_, "bad\xff.jpg");
    qr_ = Copy(std::string(SAMPLES_DIR) + "/qr_frame.jpg", "qr\xfe\xfd.jpg");
    small_ = dir_.Write("small\xc0\xaf.jpg", tavotest::OddJpeg(JpegKind::kBaseline, 160, 120));  // overlong '/'
    not_jpeg_ = dir_.Write("text\xed\xa0\x80.jpg", "not a picture\n");  // a surrogate
    // A full-size frame, 4608 bytes of one value. It converts to a JPEG but shows no code, so scan
    // ends with 4 and not with an error.
    frame_ = dir_.Write("tavo_64x48_nv21\xe2\x82.yuv", std::string(64 * 48 * 3 / 2, '\x80'));  // a sequence cut short
    short_frame_ = dir_.Write("tavo_64x48_short\xff.yuv", std::string(100, '\x80'));
    samples_ = dir_.File("samples\xff");
    // The link gives the sample folder an odd name without copying the pictures in it.
    fs::create_directory_symlink(SAMPLES_DIR, samples_);
    out_dir_ = dir_.File("out\xff");
    fs::create_directory(out_dir_);
  }

  std::string Copy(const std::string& from, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    return dir_.Write(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  // An object of the document that holds a name: "/inputs/0" and its
  // "file", or another key such as demo's "output_dir".
  struct Named {
    // The object is a JSON pointer and the name is the raw bytes expected. {"/results", demo_out,
    // "output_dir"} asks for a null "output_dir" and the hex of demo_out in "output_dir_hex".
    std::string object, name, key = "file";
  };
  struct Case {
    std::string what, args;
    int code;
    // Order matters for a failing case: the last entry must be the name that the error line on
    // stderr quotes.
    std::vector<Named> named;
  };

  // Runs one case with --json and checks status, error and names. A failed ASSERT leaves only this
  // function, so the remaining cases still run.
  void Expect(const Case& c) {
    SCOPED_TRACE(c.what + ": camimg --json " + c.args);
    const ToolRun r = Camimg("--json " + c.args);
    ASSERT_TRUE(r.code >= 0 && r.code < 128) << "killed by a signal (" << r.code << ")\n" << r.err;
    EXPECT_EQ(r.code, c.code) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << "not JSON: " << r.out << "\n" << r.err;
    EXPECT_EQ(doc.value("status", -1), c.code);
    // The error is null exactly when the run did its work: 0, or 4 when it found no code.
    EXPECT_EQ(doc["error"].is_null(), c.code == 0 || c.code == 4) << doc.dump(2);
    ExpectNameRule(doc, "");
    for (const Named& n : c.named) {
      const nlohmann::json::json_pointer at(n.object);
      // Stops here if the path is absent, because looking it up in a const document would throw.
      ASSERT_TRUE(doc.contains(at)) << n.object << " in " << doc.dump(2);
      const nlohmann::json& o = doc[at];
      ASSERT_TRUE(o.is_object()) << n.object;
      EXPECT_TRUE(o.contains(n.key) && o[n.key].is_null()) << n.object << "/" << n.key << ": " << o.dump();
      // A missing hex key reads as an empty string, which cannot equal the hex of a real name.
      EXPECT_EQ(o.value(n.key + "_hex", std::string()), HexOf(n.name)) << n.object << ": " << o.dump();
    }
    // Lines for people keep the name's bytes as they are.
    if (c.code != 0 && c.code != 4 && !c.named.empty()) {
      EXPECT_NE(r.err.find(c.named.back().name), std::string::npos) << r.err;
    }
  }

  static std::string Q(const std::string& s) { return "'" + s + "'"; }

  std::string bad_, qr_, small_, not_jpeg_, frame_, short_frame_, samples_, out_dir_;
};

TEST_F(CamimgNameTest, JsonNamesThatAreNotUtf8) {
  // The first three are already quoted for the shell; out is not, so a file name can be added
  // before Q wraps the whole path.
  const std::string good = Q(good_), bad = Q(bad_), qr = Q(qr_), out = Out() + "/";
  const std::string missing = dir_.File("missing\xff.jpg"), missing_dir = dir_.File("missing\xfe");
  const std::string missing_frame = dir_.File("tavo_64x48_nv21\xff.yuv");
  // For o both the folder and the file name are broken. The other path lies in a folder that is
  // never created, so opening it for writing fails.
  const std::string o = out_dir_ + "/o\xff.jpg", unwritable = dir_.File("none\xff") + "/o.jpg";
  // good_ is a regular file, so no folder can be made below it and demo has to fail.
  const std::string demo_out = out_dir_ + "/demo", demo_bad = good_ + "/sub\xff";
  // nv21 takes a folder and builds the file name from the picture's size, here 320 x 240. The name
  // is plain ASCII; the folder alone makes the path invalid.
  const std::string frame_out = out_dir_ + "/tavo_320x240_nv21.yuv";
  const std::vector<Case> cases = {
      // Inputs that exist.
      {"sharpest",
       "sharpest " + bad,
       0,
       {{"/inputs/0", bad_}, {"/results/pictures/0", bad_}, {"/results/sharpest", bad_}}},
      {"burst", "burst " + bad + " " + good, 0, {{"/inputs/0", bad_}, {"/results/pictures/0", bad_}}},
      {"burst --night", "burst --night " + good + " " + bad, 0, {{"/inputs/1", bad_}, {"/results/pictures/1", bad_}}},
      {"motion", "motion " + bad + " " + good, 0, {{"/inputs/0", bad_}, {"/results/pictures/0", bad_}}},
      {"brightness", "brightness " + bad, 0, {{"/inputs/0", bad_}}},
      {"brightness --like",
       "brightness " + good + " --like " + bad + " -o " + Q(out + "b.jpg"),
       0,
       {{"/inputs/1", bad_}}},
      {"qr", "qr " + qr, 0, {{"/inputs/0", qr_}}},
      {"scan", "scan " + qr, 0, {{"/inputs/0", qr_}}},
      {"scan, frame file", "scan " + Q(frame_), 4, {{"/inputs/0", frame_}}},
      {"nv21", "nv21 " + bad + " -o " + Q(Out()), 0, {{"/inputs/0", bad_}}},
      {"jpeg", "jpeg " + Q(frame_) + " -o " + Q(out + "f.jpg"), 0, {{"/inputs/0", frame_}}},
      {"demo --samples",
       "demo --samples " + Q(samples_) + " -o " + Q(out + "demo"),
       0,
       {{"/inputs/0", samples_}, {"/results/steps/0/document/inputs/0", samples_ + "/burst_00.jpg"}}},
      // Inputs that exist but cannot be used: the error names them.
      {"not a JPEG", "sharpest " + Q(not_jpeg_), 1, {{"/error", not_jpeg_}}},
      {"motion, sizes differ", "motion " + bad + " " + Q(small_), 1, {{"/inputs/0", bad_}, {"/error", small_}}},
      {"jpeg, frame too short", "jpeg " + Q(short_frame_) + " -o " + Q(out + "f.jpg"), 1, {{"/error", short_frame_}}},
      {"scan, frame too short", "scan " + Q(short_frame_), 1, {{"/inputs/0", short_frame_}, {"/error", short_frame_}}},
      // Missing inputs: refused on the command line.
      {"sharpest, missing", "sharpest " + Q(missing), 2, {{"/error", missing}}},
      {"burst, missing", "burst " + good + " " + Q(missing), 2, {{"/error", missing}}},
      {"motion, missing", "motion " + good + " " + Q(missing), 2, {{"/error", missing}}},
      {"brightness, missing", "brightness " + Q(missing), 2, {{"/error", missing}}},
      {"brightness --like, missing",
       "brightness " + good + " --like " + Q(missing) + " -o " + Q(out + "b.jpg"),
       2,
       {{"/error", missing}}},
      {"qr, missing", "qr " + Q(missing), 2, {{"/error", missing}}},
      {"scan, missing", "scan " + Q(missing), 2, {{"/error", missing}}},
      {"nv21, missing", "nv21 " + Q(missing), 2, {{"/error", missing}}},
      {"jpeg, missing", "jpeg " + Q(missing_frame) + " -o " + Q(out + "f.jpg"), 2, {{"/error", missing_frame}}},
      {"demo --samples, missing", "demo --samples " + Q(missing_dir), 2, {{"/error", missing_dir}}},
      {"nv21 -o, missing folder", "nv21 " + good + " -o " + Q(missing_dir), 2, {{"/error", missing_dir}}},
      // Outputs.
      {"burst --sheet", "burst " + good + " " + good + " --sheet " + Q(o), 0, {{"/outputs/0", o}}},
      {"burst --save-best", "burst " + good + " " + good + " --save-best " + Q(o), 0, {{"/outputs/0", o}}},
      {"brightness -o", "brightness " + good + " --target 128 -o " + Q(o), 0, {{"/outputs/0", o}}},
      {"qr -o", "qr " + Q(qr_) + " -o " + Q(o), 0, {{"/outputs/0", o}}},
      {"scan --draw", "scan " + Q(qr_) + " --draw " + Q(o), 0, {{"/outputs/0", o}}},
      {"nv21 -o", "nv21 " + good + " -o " + Q(out_dir_), 0, {{"/outputs/0", frame_out}}},
      {"jpeg -o", "jpeg " + Q(frame_) + " -o " + Q(o), 0, {{"/outputs/0", o}}},
      {"demo -o",
       "demo -o " + Q(demo_out),
       0,
       {{"/results", demo_out, "output_dir"},
        {"/outputs/0", demo_out + "/burst_sheet.jpg"},
        {"/results/steps/1/document/outputs/0", demo_out + "/burst_sheet.jpg"}}},
      // Outputs that cannot be written: the error names them.
      {"brightness -o, no folder",
       "brightness " + good + " --target 128 -o " + Q(unwritable),
       1,
       {{"/error", unwritable}}},
      {"qr -o, no folder", "qr " + Q(qr_) + " -o " + Q(unwritable), 1, {{"/error", unwritable}}},
      {"scan --draw, no folder", "scan " + Q(qr_) + " --draw " + Q(unwritable), 1, {{"/error", unwritable}}},
      {"burst --sheet, no folder",
       "burst " + good + " " + good + " --sheet " + Q(unwritable),
       1,
       {{"/error", unwritable}}},
      {"burst --save-best, no folder",
       "burst " + good + " " + good + " --save-best " + Q(unwritable),
       1,
       {{"/error", unwritable}}},
      {"jpeg -o, no folder", "jpeg " + Q(frame_) + " -o " + Q(unwritable), 1, {{"/error", unwritable}}},
      {"demo -o, not a folder", "demo -o " + Q(demo_bad), 1, {{"/error", demo_bad}}},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(CamimgNameTest, TextKeepsTheBytes) {
  // A name that is UTF-8 stays a string, whatever its letters.
  const std::string accented = Copy(good_, "caf\xc3\xa9 \xe2\x82\xac.jpg");
  // The bytes c3 a9 and e2 82 ac are complete sequences, so this name must come through unchanged.
  ToolRun r = Camimg("--json sharpest '" + accented + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  EXPECT_EQ(doc["inputs"][0]["file"], accented);
  EXPECT_FALSE(doc["inputs"][0].contains("file_hex"));
  // Tables and error lines print the bytes as given.
  r = Camimg("sharpest '" + bad_ + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(bad_), std::string::npos) << r.out;
  r = Camimg("sharpest '" + not_jpeg_ + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(not_jpeg_ + ": not a JPEG file"), std::string::npos) << r.err;
  // The JSON message quotes it too, with the bytes that are not UTF-8 as \xHH.
  r = Camimg("--json sharpest '" + not_jpeg_ + "'");
  doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  // The doubled backslashes stand for single ones in the message: each bad byte becomes four
  // visible characters, and the rest of the path stays as it is.
  EXPECT_EQ(doc["error"]["message"], dir_.File("text\\xed\\xa0\\x80.jpg: not a JPEG file"));
}

}  // namespace
