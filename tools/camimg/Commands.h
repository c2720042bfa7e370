// The camimg subcommands. Each returns its outcome; nothing is printed here.
#pragma once

#include <string>
#include <vector>

#include "Pictures.h"
#include "Report.h"

namespace camimg {

constexpr int kDefaultQuality = 92;
constexpr int kDefaultQrWaitMs = 5000;

Outcome Sharpest(const std::vector<Input>& files);
Outcome Burst(const std::vector<Input>& files, bool night, const std::string& sheet, const std::string& save_best,
              int quality);
Outcome Motion(const std::vector<Input>& files, int threshold);
Outcome Brightness(const Input& file, int target, const Input* like, const std::string& out, int quality);
Outcome Qr(const Input& file, const std::string& out, int timeout_ms, int quality);
// Every code in each picture, through one CodeReader of that effort; `raw`
// prints the bytes as they are. With CodeReader_Preview the files are one
// stream's frames in order, and the run finds no code only when no frame had
// one.
Outcome Scan(const std::vector<Input>& files, TavoCamImgSDK::eCodeReaderEffort effort, bool raw,
             const std::string& draw, int quality);
Outcome Nv21(const Input& file, const std::string& out);
Outcome Jpeg(const Input& frame, bool nv12, const std::string& out);
Outcome Demo(const std::string& samples, const std::string& out);

// The contact sheet of a burst: thumbnails in shooting order, each with its
// index and sharpness under it.
bool ContactSheet(const std::vector<Input>& files, const std::vector<int>& scores, int start, int best,
                  const std::string& out, int quality, Outcome& o);

// Column helpers for the tables.
std::string Pad(const std::string& s, size_t width);
size_t NameWidth(const std::vector<Input>& files, size_t at_least);

}  // namespace camimg
