#include "ReaderRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef CODESET_HAVE_READER
#include "TavoCamImgSDK/CodeReader.h"
#include "liblog_capture.h"
#endif

namespace codeset {

#ifdef CODESET_HAVE_READER
namespace {

bool g_trace = false;
std::vector<std::string> g_passes;  // one per result of the last read, in order
std::vector<Box> g_census;  // the census's regions in the last preview read

// The reader's trace line: "found SYMBOLOGY (N bytes) in pass NAME".
void TakeTraceLine(int, const char* tag, const char* msg, void*) {
  if (!tag || std::strcmp(tag, "CodeReader") != 0) return;
  const char* p = std::strstr(msg, " in pass ");
  // The searched text is 9 characters long, so p + 9 is the pass name: a line ending in " in pass
  // plain" stores "plain".
  if (std::strncmp(msg, "found ", 6) == 0 && p) g_passes.emplace_back(p + 9);
  Box b;
  if (std::sscanf(msg, "census region %d %d %d %d", &b.x0, &b.y0, &b.x1, &b.y1) == 4) g_census.push_back(b);
}

}  // namespace

bool HaveReader() { return true; }

void ReaderTracePasses() {
  g_trace = true;
  setenv("TAVO_CODEREADER_TRACE", "1", 1);
  liblog_set_sink(TakeTraceLine, nullptr);
}

bool ReaderRead(int effort, const uint8_t* grey, int w, int h, std::vector<Read>& out) {
  using namespace TavoCamImgSDK;
  out.clear();
  CodeReader reader;
  reader.SetEffort(effort >= 2 ? CodeReader_Preview : effort ? CodeReader_Thorough : CodeReader_Fast);
  // effort 2 + k: k frames of a still view before the one scored.
  for (int frame = 2; frame < effort; ++frame)
    if (reader.ReadLuma(grey, w, h, w, static_cast<size_t>(w) * h) != CodeReader_Ok) return false;
  g_passes.clear();
  g_census.clear();
  if (reader.ReadLuma(grey, w, h, w, static_cast<size_t>(w) * h) != CodeReader_Ok) return false;
  for (int32_t i = 0; i < reader.GetCount(); ++i) {
    const char* sym = reader.GetSymbology(i);
    const uint8_t* data = reader.GetData(i);
    Read r;
    r.symbology = sym ? sym : "";
    if (data) r.payload.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(reader.GetDataLength(i)));
    if (g_trace && static_cast<size_t>(i) < g_passes.size()) r.pass = g_passes[static_cast<size_t>(i)];
    CodePoint c[4];
    if (reader.GetCorners(i, c)) {
      for (int k = 0; k < 4; ++k) r.quad[2 * k] = c[k].x, r.quad[2 * k + 1] = c[k].y;
      r.placed = true;
    }
    out.push_back(r);
  }
  return true;
}
const std::vector<Box>& ReaderCensus() { return g_census; }
#else
const std::vector<Box>& ReaderCensus() {
  static const std::vector<Box> none;
  return none;
}
bool HaveReader() { return false; }
void ReaderTracePasses() {}
bool ReaderRead(int, const uint8_t*, int, int, std::vector<Read>& out) {
  out.clear();
  return false;
}
#endif

}  // namespace codeset
