// A deterministic, scored set of pictures for code readers: frames with one
// code under one kind of damage, camera-like photos with several codes, and
// pictures with no code; then the same for the formats added later (Data
// Matrix, Aztec, PDF417, ITF, Codabar, UPC-E; categories "fmt-..."). Every
// picture comes from the set's seed and its own index alone, so any part of
// the set can be made on its own, and a category added at the end leaves
// every earlier picture as it was.
//
// Backgrounds are the photographs of Debian's lomiri-wallpapers-16.04 package
// (CC-BY / CC-BY-SA / CC0, /usr/share/backgrounds).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Image.h"

namespace codeset {

// What a reader should report for one code.
struct Truth {
  std::string symbology;  // as zbar names it ("DataMatrix" and "Aztec", which zbar lacks, as the reader does)
  std::string payload;  // its bytes (GS1: the element string, GS between elements, no leading FNC1)
  // The code's corners without quiet zone, in its own order (top-left,
  // top-right, bottom-right, bottom-left as printed); 1D: the bars' box.
  double quad[8] = {};
};

struct Spec {
  std::string name;  // file name, e.g. "frame-blur-03.jpg"
  std::string category;  // e.g. "frame-blur", "photo-multi", "free-text"
  int w = 0, h = 0;
  uint64_t seed = 0;
  int index = 0;  // within its category
  bool short_code = false;  // a 3-character Code 128 or Code 39 (frames)
};

struct Picture {
  Spec spec;
  std::vector<uint8_t> jpeg;
  std::vector<Truth> truths;
};

// The default place of the background photographs.
extern const char* const kBackgroundsDir;

class CodeSet {
 public:
  CodeSet(std::string backgrounds_dir, uint64_t seed);

  const std::vector<Spec>& Specs() const { return specs_; }
  // Two frames of each kind (one small inverted QR), the first two short-code
  // frames, one photo of each kind and two code-free pictures of each kind,
  // no 12 MP picture but one; each added format in one clean and one JPEG
  // frame, and one photo of mixed added formats: the part a quick test runs.
  std::vector<size_t> Small() const;

  // Makes one picture; false (and `error`) when a background cannot be read.
  bool Generate(const Spec& spec, Picture& out, std::string& error);

 private:
  const Image* Background(int which, std::string& error);

  std::string dir_;
  std::vector<Spec> specs_;
  std::map<int, Image> backgrounds_;
};

// Truth file: one line per code ("-" as symbology for a picture without
// any), tab-separated: file, category, symbology, payload as hex, 8 corner
// coordinates.
std::string TruthLines(const Picture& p);
std::string TruthHeader();

// Hex of bytes, and back (false on a malformed string).
std::string Hex(const std::string& bytes);
bool Unhex(const std::string& hex, std::string& bytes);

}  // namespace codeset
