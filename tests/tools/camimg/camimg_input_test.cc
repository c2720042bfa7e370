// What camimg reads: "-" for standard input, and a message that names what a
// file is when it is not a JPEG the library can decode.
#include <turbojpeg.h>

#include <vector>

#include "camimg_run.h"

namespace camimgtest {
namespace {

using namespace TavoCamImgSDK;

TEST_F(CamimgTest, DashReadsAJpegFromStandardInput) {
  json by_path = Json("sharpest " + Quote(Sample("scene.jpg")));
  // The second argument names the file fed to standard input.
  Result r = Camimg("--json sharpest -", Sample("scene.jpg"));
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["inputs"][0]["file"], "-");
  // The same bytes must give the same score whether they come by path or through the pipe.
  EXPECT_EQ(j["results"]["pictures"][0]["sharpness"], by_path["results"]["pictures"][0]["sharpness"]);

  Result qr = Camimg("qr -", Sample("qr_frame.jpg"));
  EXPECT_EQ(qr.code, 0) << qr.err;
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // output begins with the label.
  EXPECT_EQ(qr.out.rfind("QR-Code:", 0), 0u) << qr.out;

  // Mixed with files, in its place.
  Result mixed = Camimg("motion " + Quote(Sample("still_a.jpg")) + " -", Sample("moved_b.jpg"));
  EXPECT_EQ(mixed.code, 0) << mixed.err;
  // Pictures are numbered from 0, so the dash, given second, is listed as 1.
  EXPECT_NE(mixed.out.find(" 1  -"), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("moved: yes"), std::string::npos) << mixed.out;
}

// Standard input in, standard output out: the picture alone on stdout, the
// report on stderr (none with -q).
TEST_F(CamimgTest, DashOutputWritesTheJpegToStandardOutput) {
  // Each Camimg call leaves its standard output in this file, replacing the last one's. Decode
  // must therefore run before the next call.
  const std::string out = dir_.File("stdout");
  Result r = Camimg("brightness - --target 128 -o -", Sample("night_00.jpg"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("corrected: average brightness"), std::string::npos) << r.err;
  auto b = Decode(out, ClrFmt_RGBA);
  ASSERT_TRUE(b);
  int measured = 0;
  BrightnessTuner::GetAverageBrightness(b.get(), measured);
  EXPECT_NEAR(measured, 128, 6);

  Result quiet = Camimg("-q brightness - --target 128 --quality 40 -o -", Sample("night_00.jpg"));
  EXPECT_EQ(quiet.err, "");
  EXPECT_LT(quiet.out.size(), r.out.size());  // the quality reached the encoder
  EXPECT_TRUE(Decode(out, ClrFmt_RGBA));

  const struct {
    std::string args, what;
  } cases[] = {
      {"qr " + Quote(Sample("qr_frame.jpg")) + " -o -", "frame handed back"},
      {"burst" + Files("burst_0", 6) + " --sheet -", "contact sheet"},
      {"jpeg " + Quote(dir_.File("tavo_644x484_nv21.yuv")) + " -o -", "JPEG"},
  };
  // Writes the frame the jpeg case reads, so it has to run before the loop. The 642 x 481 picture
  // becomes a 644 x 484 frame, and that size is in the file name.
  ASSERT_EQ(Camimg("nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o " + Quote(dir_.path())).code, 0);
  for (const auto& c : cases) {
    Result p = Camimg("--json " + c.args);
    ASSERT_EQ(p.code, 0) << c.args << p.err;
    EXPECT_TRUE(Decode(out, ClrFmt_Gray)) << c.args;
    // The whole of stderr has to parse as one document, so a stray line beside the report fails
    // the test.
    json doc = json::parse(p.err, nullptr, false);  // the report moved to stderr
    ASSERT_TRUE(doc.is_object()) << p.err;
    EXPECT_EQ(doc["outputs"][0]["file"], "-");
    EXPECT_EQ(doc["outputs"][0]["what"], c.what);
    // The reported size must equal all that arrived on stdout, which shows that nothing but the
    // picture was written there.
    EXPECT_EQ(doc["outputs"][0]["bytes"], p.out.size());
  }
  Result best = Camimg("burst" + Files("burst_0", 6) + " --save-best -");
  // The best shot is handed over byte for byte, not decoded and encoded again.
  EXPECT_EQ(best.out, tavotest::ReadAll(Sample("burst_04.jpg")));
  Result frame = Camimg("nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o -");
  // 644 * 484 luma bytes and half as many for chroma make 467,544.
  EXPECT_EQ(frame.out.size(), 644u * 484 * 3 / 2);
  EXPECT_NE(frame.err.find("644x484"), std::string::npos) << frame.err;
}

// Builds a 32 x 16 four-component JPEG in memory. The row pitch of 0 means tightly packed rows,
// here 32 * 4 = 128 bytes.
std::string CmykJpeg() {
  const int w = 32, h = 16;
  std::vector<unsigned char> cmyk(w * h * 4, 60);
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0), 0);
  // The library allocated the buffer, since it was given a null pointer; the bytes are copied out
  // before tjFree releases it.
  std::string bytes(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

TEST_F(CamimgTest, InputsThatAreNotJpegsAreNamed) {
  // The names all end in .jpg, so the verdict must come from the bytes. Explicit lengths keep the
  // NULs in the samples, and the HEIF literal is split because \x18 would otherwise take the "f"
  // of "ftyp" as another hex digit.
  const struct {
    std::string name, bytes, says;
  } cases[] = {
      {"shot.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "a PNG picture, not a JPEG"},
      {"anim.jpg", "GIF89a\x01\x00\x01\x00", "a GIF picture, not a JPEG"},
      {"photo.jpg",
       std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0",
                   16),
       "a HEIF picture, not a JPEG"},
      {"scan.jpg", std::string("II*\0\x08\0\0\0", 8), "a TIFF picture, not a JPEG"},
      {"print.jpg", CmykJpeg(), "a CMYK JPEG"},
      {"empty.jpg", "", "empty file"},
      {"notes.jpg", "just some text", "not a JPEG file"},
      {"head.jpg", tavotest::ReadAll(Sample("scene.jpg")).substr(0, 400), "damaged JPEG header"},
      {"cut.jpg", tavotest::ReadAll(Sample("scene.jpg")).substr(0, 20000), "corrupt JPEG data"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Write(c.name, c.bytes);
    for (const std::string sub : {"sharpest ", "brightness ", "qr ", "nv21 "}) {
      // Of these four, only nv21 is given an output folder.
      Result r = Camimg(sub + Quote(path) + (sub == "nv21 " ? " -o " + Quote(dir_.path()) : ""));
      EXPECT_EQ(r.code, 1) << sub << c.name;
      // Puts the expected prefix in front of what follows it in the message: "camimg: " is 8
      // characters, and ": " after the path adds 2. The two are equal only if the line starts with
      // exactly that prefix.
      EXPECT_EQ(r.err, "camimg: " + path + ": " + r.err.substr(9 + path.size() + 1)) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << sub << c.name << ": " << r.err;
    }
    // The same bytes through standard input must get the same verdict, with "-" in place of the
    // path.
    Result piped = Camimg("sharpest -", path);
    EXPECT_NE(piped.err.find("camimg: -: "), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find(c.says), std::string::npos) << c.name << ": " << piped.err;
  }
}

}  // namespace
}  // namespace camimgtest
