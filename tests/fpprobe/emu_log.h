// Reads the vrx500 emulator's event log: one event per line, "kind key=value ...".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fpprobetest {

// Turns the emulator's text log into events that tests can filter and compare. ReadEmuLog takes
// the first word of a line as the kind, decodes rec and req from hex into bytes and keeps other
// values as text in fields. OfKind then selects events by kind in log order, and Le reads integers
// out of the bytes.
struct EmuEvent {
  std::string kind;  // open, start, cmd, shutdown, close
  std::map<std::string, std::string> fields;
  std::vector<uint8_t> rec;  // the record as the driver read it
  std::vector<uint8_t> req;  // command request bytes (cmd only)

  long Num(const std::string& key) const {
    // An absent key gives -999999, so a check against a result such as 0 or -1 fails instead of
    // passing by accident.
    auto it = fields.find(key);
    return it == fields.end() ? -999999 : std::strtol(it->second.c_str(), nullptr, 10);
  }
  bool Has(const std::string& key) const { return fields.count(key) != 0; }
};

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<EmuEvent> ReadEmuLog(const std::string& path) {
  std::vector<EmuEvent> events;
  std::istringstream in(tavotest::ReadAll(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    EmuEvent e;
    words >> e.kind;
    std::string w;
    while (words >> w) {
      auto eq = w.find('=');
      // A word without '=' becomes a key with an empty value, since substr(0, npos) takes the
      // whole word.
      std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
      if (key == "rec")
        e.rec = FromHex(value);
      else if (key == "req")
        e.req = FromHex(value);
      else
        e.fields[key] = value;
    }
    events.push_back(e);
  }
  return events;
}

inline std::vector<EmuEvent> OfKind(const std::vector<EmuEvent>& all, const std::string& kind) {
  std::vector<EmuEvent> out;
  for (const auto& e : all)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// Little-endian fields of a record.
inline uint64_t Le(const std::vector<uint8_t>& b, size_t off, size_t n) {
  uint64_t v = 0;
  // Bytes past the end of b count as zero. The bytes 00 00 04 00 give 0x40000.
  for (size_t i = 0; i < n && off + i < b.size(); ++i) v |= uint64_t{b[off + i]} << (8 * i);
  return v;
}

}  // namespace fpprobetest
