#include "reader/pdf417/Compaction.h"

#include <cstdint>

namespace TavoCamImgSDK {
namespace reader {

namespace {

enum Latch {
  kText = 900,
  kByte = 901,
  kNumeric = 902,
  kByteShift = 913,
  kLinkage = 918,
  kLinkage2 = 920,
  kReaderInit = 921,
  kMacroEnd = 922,
  kMacroField = 923,
  kByte6 = 924,
  kEci3 = 925,
  kEci2 = 926,
  kEci1 = 927,
  kMacro = 928,
};

enum Sub { kAlpha, kLower, kMixed, kPunct };

constexpr char kMixedChars[] = "0123456789&\r\t,:#-.$/+%*=^";  // 0-24
constexpr char kPunctChars[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";  // 0-28

// Text compaction's state: the submode and a one-character shift.
struct TextState {
  Sub sub = kAlpha;
  int shift = -1;  // the submode of the next character only, -1 for none

  void Value(int v, std::string* out) {
    const Sub s = shift >= 0 ? static_cast<Sub>(shift) : sub;
    const bool shifted = shift >= 0;
    shift = -1;
    switch (s) {
      case kAlpha:
      case kLower:
        if (v < 26) {
          out->push_back(static_cast<char>((s == kAlpha ? 'A' : 'a') + v));
        } else if (v == 26) {
          out->push_back(' ');
        } else if (shifted) {
          // A shift's character is a character; its latches mean nothing.
        } else if (v == 27) {
          if (s == kAlpha)
            sub = kLower;
          else
            shift = kAlpha;
        } else if (v == 28) {
          sub = kMixed;
        } else {
          shift = kPunct;
        }
        return;
      case kMixed:
        if (v < 25) {
          out->push_back(kMixedChars[v]);
        } else if (v == 26) {
          out->push_back(' ');
        } else if (shifted) {
        } else if (v == 25) {
          sub = kPunct;
        } else if (v == 27) {
          sub = kLower;
        } else if (v == 28) {
          sub = kAlpha;
        } else {
          shift = kPunct;
        }
        return;
      case kPunct:
        if (v < 29)
          out->push_back(kPunctChars[v]);
        else if (!shifted)
          sub = kAlpha;
        return;
    }
  }
};

// 15 or fewer base-900 digits to decimal: a few base-10^9 limbs, the
// lowest first.
bool NumericGroup(const int* w, int n, std::string* out) {
  uint32_t limbs[6] = {0};
  int used = 1;
  for (int i = 0; i < n; ++i) {
    uint64_t carry = static_cast<uint64_t>(w[i]);
    for (int k = 0; k < used; ++k) {
      const uint64_t v = uint64_t{limbs[k]} * 900 + carry;
      limbs[k] = static_cast<uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    if (carry != 0 && used < 6) limbs[used++] = static_cast<uint32_t>(carry);
  }
  std::string digits;
  for (int k = used - 1; k >= 0; --k) {
    std::string part = std::to_string(limbs[k]);
    if (k != used - 1) part.insert(0, 9 - part.size(), '0');
    digits += part;
  }
  // Every group carries a leading 1 so that its leading zeros survive.
  if (digits.size() < 2 || digits[0] != '1') return false;
  out->append(digits, 1, std::string::npos);
  return true;
}

bool Numeric(const std::vector<int>& w, std::string* out) {
  for (size_t i = 0; i < w.size(); i += 15) {
    const int n = static_cast<int>(w.size() - i < 15 ? w.size() - i : 15);
    if (!NumericGroup(w.data() + i, n, out)) return false;
  }
  return true;
}

// 901: five codewords to six bytes while more than five are left, the rest
// a byte each; 924: every full five to six bytes.
bool Bytes(const std::vector<int>& w, bool six, std::string* out) {
  size_t i = 0;
  while (six ? w.size() - i >= 5 : w.size() - i > 5) {
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k) v = v * 900 + static_cast<uint64_t>(w[i + k]);
    if (v >> 48) return false;
    for (int k = 5; k >= 0; --k) out->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    i += 5;
  }
  for (; i < w.size(); ++i) {
    if (w[i] > 255) return false;
    out->push_back(static_cast<char>(w[i]));
  }
  return true;
}

// The codewords from `at` up to the next one of 900 or over.
size_t Run(const std::vector<int>& data, size_t at, std::vector<int>* run) {
  run->clear();
  while (at < data.size() && data[at] < 900) run->push_back(data[at++]);
  return at;
}

// Text compaction of a macro field (its own state, from alpha).
std::string FieldText(const std::vector<int>& w) {
  std::string s;
  TextState t;
  for (int v : w) {
    t.Value(v / 30, &s);
    t.Value(v % 30, &s);
  }
  return s;
}

void Macro(const std::vector<int>& data, size_t at, Pdf417Content* out) {
  out->macro = true;
  std::vector<int> run;
  at = Run(data, at, &run);
  if (run.size() < 2) return;
  std::string index;
  if (!NumericGroup(run.data(), 2, &index)) return;
  out->segment = std::stoi(index.substr(0, 9));
  for (size_t i = 2; i < run.size(); ++i) {
    const char d[4] = {static_cast<char>('0' + run[i] / 100), static_cast<char>('0' + run[i] / 10 % 10),
                       static_cast<char>('0' + run[i] % 10), 0};
    out->file_id += d;
  }
  while (at < data.size()) {
    if (data[at] == kMacroEnd) {
      out->last_segment = true;
      ++at;
      continue;
    }
    if (data[at] != kMacroField || at + 1 >= data.size() || data[at + 1] > 6) return;
    Pdf417MacroField f;
    f.designator = data[at + 1];
    at = Run(data, at + 2, &run);
    if (f.designator == 0 || f.designator == 3 || f.designator == 4) {
      f.value = FieldText(run);
    } else if (!Numeric(run, &f.value)) {
      return;
    }
    if (f.designator == 1 && !f.value.empty()) out->segment_count = std::stoi(f.value.substr(0, 9));
    out->macro_fields.push_back(f);
  }
}

}  // namespace

bool DecodePdf417(const std::vector<int>& data, Pdf417Content* out) {
  out->bytes.clear();
  out->ecis.clear();
  int mode = kText;
  TextState text;
  std::vector<int> run;
  size_t at = 0;
  while (at < data.size()) {
    const int cw = data[at];
    if (cw < 900) {
      if (mode == kText) {
        text.Value(cw / 30, &out->bytes);
        text.Value(cw % 30, &out->bytes);
        ++at;
        continue;
      }
      at = Run(data, at, &run);
      if (mode == kNumeric ? !Numeric(run, &out->bytes) : !Bytes(run, mode == kByte6, &out->bytes)) return false;
      continue;
    }
    ++at;
    switch (cw) {
      case kText:
        mode = kText;
        text = TextState();
        break;
      case kByte:
      case kByte6:
      case kNumeric: mode = cw; break;
      case kByteShift:
        // The codeword before pads with a shift (29) that shifts nothing.
        text.shift = -1;
        if (at >= data.size() || data[at] > 255) return false;
        out->bytes.push_back(static_cast<char>(data[at++]));
        break;
      case kEci1:
      case kEci3:
        if (at >= data.size() || data[at] >= 900) return false;
        out->ecis.push_back(cw == kEci1 ? data[at] : 810900 + data[at]);
        ++at;
        break;
      case kEci2:
        if (at + 1 >= data.size() || data[at] >= 900 || data[at + 1] >= 900) return false;
        out->ecis.push_back(900 * (data[at] + 1) + data[at + 1]);
        at += 2;
        break;
      case kReaderInit: out->reader_init = true; break;
      case kLinkage:
      case kLinkage2:
        // Links to a composite's linear part: nothing of the data.
        break;
      case kMacro: Macro(data, at, out); return true;
      default: return false;  // reserved, or a macro codeword outside a macro block
    }
  }
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
