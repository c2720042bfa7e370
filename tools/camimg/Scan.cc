// scan: every code in whole pictures, read by the library's CodeReader. JPEG
// files are decoded; frame files (tavo_<W>x<H>_nv21.yuv, _nv12.yuv) are read
// whole and their luma plane handed to the reader where it lies. A preview
// reads the files as successive frames of one stream, through one reader.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "CodeText.h"
#include "Commands.h"
#include "Glyphs.h"

namespace camimg {

using namespace TavoCamImgSDK;
namespace fs = std::filesystem;

namespace {

// The extension must match in lower case and follow at least one character; any other name is
// decoded as a JPEG. Standard input is ruled out first.
bool IsFrameFile(const Input& in) {
  if (in.name == "-") return false;
  const std::string name = fs::path(in.path).filename().string();
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".yuv") == 0;
}

std::string ReaderFailure(const Input& in, int32_t status) {
  switch (status) {
    case CodeReader_TooLarge:
      return in.name + ": too large for the code reader (more than " + std::to_string(CodeReader_MaxSide) +
             " pixels a side)";
    case CodeReader_NoMemory: return in.name + ": not enough memory to read its codes";
    default: return in.name + ": the code reader refused the picture" + ShortStatus(status);
  }
}

// An RGBA picture to draw on, with outlines and numbers.
class Marker {
 public:
  // Line width and digit size grow with the shorter side and never drop below 2 pixels. A
  // 1920x1080 picture gets 1080 / 240 = 4 for lines and 1080 / 160 = 6 for each glyph dot. The
  // bitmap is held by reference and must outlive the marker.
  explicit Marker(Bitmap& b) : b_(b), w_(b.GetWidth()), h_(b.GetHeight()) {
    const int side = std::min(w_, h_);
    thick_ = std::max(2, side / 240);
    scale_ = std::max(2, side / 160);
  }
  void Outline(const CodePoint c[4]) {
    for (int i = 0; i < 4; ++i) Line(c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y);
  }
  // The number on a white tag just above the code's first corner (below it
  // when there is no room), kept inside the picture.
  void Number(const CodePoint& at, int number) {
    const std::string digits = std::to_string(number);
    // Each digit takes one blank column after it. The last one serves as the right margin, equal
    // to the left `pad`, so only one pad is added to the width.
    const int pad = scale_, tw = static_cast<int>(digits.size()) * (kGlyphCols + 1) * scale_ + pad,
              th = kGlyphRows * scale_ + 2 * pad;
    int x = std::max(0, std::min(at.x, w_ - tw));
    int y = at.y - th - thick_ >= 0 ? at.y - th - thick_ : at.y + thick_;
    // The upper limit is applied first and 0 last, so a tag larger than the picture starts at the
    // edge and Fill clips the rest.
    y = std::max(0, std::min(y, h_ - th));
    Fill(x, y, x + tw, y + th, kWhite);
    int gx = x + pad;
    for (char d : digits) {
      // Each glyph row is a bit mask with 0x10 as its leftmost dot, so a row of 0x18 lights the
      // first two columns.
      const uint8_t* g = GlyphOf(d);
      for (int r = 0; r < kGlyphRows; ++r)
        for (int col = 0; col < kGlyphCols; ++col)
          if (g[r] & (0x10 >> col))
            Fill(gx + col * scale_, y + pad + r * scale_, gx + (col + 1) * scale_, y + pad + (r + 1) * scale_, kDark);
      gx += (kGlyphCols + 1) * scale_;
    }
  }

 private:
  static constexpr unsigned char kGreen[3] = {0, 220, 60};
  static constexpr unsigned char kWhite[3] = {255, 255, 255};
  static constexpr unsigned char kDark[3] = {0, 90, 30};
  // Paints x0 to x1 - 1 and y0 to y1 - 1, clipped to the picture, so callers may pass coordinates
  // outside it. The offset assumes four bytes a pixel and no padding between rows, which is why
  // the bitmap has to be RGBA.
  void Fill(int x0, int y0, int x1, int y1, const unsigned char rgb[3]) {
    unsigned char* px = b_.GetDataAddr();
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
        unsigned char* p = px + (static_cast<size_t>(y) * w_ + x) * 4;
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
      }
  }
  void Line(int x0, int y0, int x1, int y1) {
    // One step per pixel along the longer axis leaves no gaps. The minimum of 1 avoids dividing by
    // zero when both ends coincide. From (0,0) to (10,4) there are 10 steps, and step 4 lands on
    // (4,2), as 1.6 rounds to 2.
    const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    const int half = thick_ / 2;
    for (int i = 0; i <= steps; ++i) {
      const int x = x0 + static_cast<int>(std::lround(double(x1 - x0) * i / steps));
      const int y = y0 + static_cast<int>(std::lround(double(y1 - y0) * i / steps));
      // The square is exactly thick_ pixels wide for odd and even values: 4 covers x - 2 to x + 1,
      // and 3 covers x - 1 to x + 1.
      Fill(x - half, y - half, x - half + thick_, y - half + thick_, kGreen);
    }
  }
  Bitmap& b_;
  int w_, h_, thick_, scale_;
};

// The luma plane as an RGBA picture to draw on.
std::unique_ptr<Bitmap> GreyToRgba(const uint8_t* luma, int w, int h) {
  // The bitmap may come without pixel storage, in which case the result is null. The luma buffer
  // must hold at least w * h bytes, which Scan checks beforehand.
  auto rgba = std::make_unique<Bitmap>(w, h, ClrFmt_RGBA);
  unsigned char* p = rgba->GetDataAddr();
  if (p == nullptr) return nullptr;
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
    p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = luma[i], p[4 * i + 3] = 255;
  return rgba;
}

const char* EffortName(eCodeReaderEffort effort) {
  switch (effort) {
    case CodeReader_Fast: return "fast";
    case CodeReader_Preview: return "preview";
    default: return "thorough";
  }
}

}  // namespace

// Files are handled in order and the first failure ends the loop, but codes and text gathered
// before it stay in the outcome. One reader serves all files, so its results must be used before
// the next file is read.
Outcome Scan(const std::vector<Input>& files, eCodeReaderEffort effort, bool raw, const std::string& draw,
             int quality) {
  Outcome o;
  o.command = "scan";
  CodeReader reader;
  reader.SetEffort(effort);
  o.results["effort"] = EffortName(effort);
  o.results["codes"] = json::array();
  std::string text;
  bool every_one = true, any = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const Input& file = files[i];
    json entry = InputEntry(file, nullptr);
    std::unique_ptr<Bitmap> picture;  // what --draw draws on
    int32_t status;
    if (IsFrameFile(file)) {
      const std::string name = fs::path(file.path).filename().string();
      int w = 0, h = 0;
      // A raw frame has no header, so its size can come only from the file name.
      if (!YUVutils::GusseYUV420spSizeByFileName(name.c_str(), &w, &h, nullptr, nullptr) || w <= 0 || h <= 0) {
        Fail(o, file.name + ": cannot tell the frame size from the name (expected tavo_<W>x<H>_nv21.yuv)", file.name);
        break;
      }
      FileReader bytes;
      errno = 0;
      const int st = bytes.Read(file.path.c_str());
      const int err = errno;
      if (st != kOk) {
        Fail(o, file.name + ": cannot read the frame", file.name, err);
        break;
      }
      // Widened before multiplying so that large sizes do not overflow an int. Only this many
      // bytes are required: a 1920x1080 frame needs 2073600, even if its chroma is cut short.
      const long long luma = static_cast<long long>(w) * h;
      entry["width"] = w;
      entry["height"] = h;
      // Only reported, since the reader gets nothing but luma; any name without the _nv12.yuv
      // ending is listed as NV21.
      entry["layout"] = name.size() >= 9 && name.compare(name.size() - 9, 9, "_nv12.yuv") == 0 ? "NV12" : "NV21";
      if (bytes.GetReadLength() < luma) {
        o.inputs.push_back(entry);
        Fail(o,
             file.name + ": has " + std::to_string(bytes.GetReadLength()) + " bytes, fewer than the " +
                 std::to_string(w) + "x" + std::to_string(h) + " luma plane's " + std::to_string(luma),
             file.name);
        break;
      }
      status = reader.ReadLuma(bytes.GetReadBuffer(), w, h, w, static_cast<size_t>(bytes.GetReadLength()));
      if (status == CodeReader_Ok && !draw.empty()) picture = GreyToRgba(bytes.GetReadBuffer(), w, h);
    } else {
      // Marker writes four bytes a pixel, so drawing needs RGBA; otherwise grey is enough. On
      // failure Load has already filled in the error.
      picture = Load(file, draw.empty() ? ClrFmt_Gray : ClrFmt_RGBA, o);
      if (!picture) break;
      entry = InputEntry(file, picture.get());
      status = reader.Read(picture.get());
    }
    if (status != CodeReader_Ok) {
      o.inputs.push_back(entry);
      Fail(o, ReaderFailure(file, status), file.name);
      break;
    }
    const int32_t count = reader.GetCount();
    entry["codes"] = count;
    o.inputs.push_back(entry);
    any = any || count > 0;
    if (count == 0) {
      every_one = false;
      // Later lines carry their own "camimg: " prefix, because the note is one string that may
      // span several lines.
      o.note += (o.note.empty() ? "" : "\ncamimg: ") + file.name + ": no code found";
    }
    std::unique_ptr<Marker> marker = picture && !draw.empty() ? std::make_unique<Marker>(*picture) : nullptr;
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* data = reader.GetData(k);
      // A negative length is raised to 0 first, as the cast would turn it into a huge size.
      const size_t size = static_cast<size_t>(std::max(0, reader.GetDataLength(k)));
      const char* symbol = reader.GetSymbology(k);
      const char* utf8 = reader.GetText(k);
      CodePoint corners[4] = {};
      const bool placed = reader.GetCorners(k, corners);
      json code;
      // The position in `files`, which ties a code to its entry in "inputs".
      code["input"] = i;
      code["symbol"] = symbol ? symbol : "";
      code["text"] = utf8 ? json(std::string(utf8)) : json(nullptr);
      code["hex"] = Hex(data, size);
      code["corners"] = placed ? CornersJson(corners) : json(nullptr);
      o.results["codes"].push_back(code);
      if (raw) {
        text.append(reinterpret_cast<const char*>(data), size);
        text += "\n";
      } else {
        text += std::string(symbol ? symbol : "") + ":" + Escaped(data, size) + "\n";
      }
      if (marker && placed) {
        marker->Outline(corners);
        // The code was added just above, so the size is its 1-based place in "codes". Numbers run
        // on across files: after two codes in the first picture, the next picture starts at 3.
        marker->Number(corners[0], static_cast<int>(o.results["codes"].size()));
      }
    }
    // Also runs when no code was found, so the output is then the unmarked picture.
    if (!draw.empty() && picture) {
      if (!WriteJpeg(*picture, draw, quality, "picture with its codes marked", o)) break;
    }
  }
  o.text = text;
  // A preview is one stream: frames without a code are its ordinary course.
  const bool found = effort == CodeReader_Preview ? any : every_one;
  // A failure keeps its own exit status. If the first of two files has a code and the second none,
  // a preview ends with kExitOk, and the other efforts with kExitNoCode.
  if (o.code == kExitOk && !found) o.code = kExitNoCode;
  return o;
}

}  // namespace camimg
