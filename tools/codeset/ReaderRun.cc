#include "ReaderRun.h"

#ifdef CODESET_HAVE_READER
#include "TavoCamImgSDK/CodeReader.h"
#endif

namespace codeset {

#ifdef CODESET_HAVE_READER
bool HaveReader() { return true; }

bool ReaderRead(int effort, const uint8_t* grey, int w, int h, std::vector<Read>& out) {
  using namespace TavoCamImgSDK;
  out.clear();
  CodeReader reader;
  reader.SetEffort(effort ? CodeReader_Thorough : CodeReader_Fast);
  if (reader.ReadLuma(grey, w, h, w, static_cast<size_t>(w) * h) != CodeReader_Ok) return false;
  for (int32_t i = 0; i < reader.GetCount(); ++i) {
    const char* sym = reader.GetSymbology(i);
    const uint8_t* data = reader.GetData(i);
    Read r;
    r.symbology = sym ? sym : "";
    if (data) r.payload.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(reader.GetDataLength(i)));
    out.push_back(r);
  }
  return true;
}
#else
bool HaveReader() { return false; }
bool ReaderRead(int, const uint8_t*, int, int, std::vector<Read>& out) {
  out.clear();
  return false;
}
#endif

}  // namespace codeset
