#include "reader/aztec/Encodation.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace TavoCamImgSDK {
namespace reader {

namespace {

enum Set { kUpper, kLower, kMixed, kPunct, kDigit, kBinary };

// Codes that are not characters, below every character's value.
constexpr int kPs = -1, kUs = -2, kLl = -3, kMl = -4, kDl = -5, kUl = -6, kPl = -7, kBs = -8, kFlg = -9, kCrLf = -10,
              kDotSp = -11, kCommaSp = -12, kColonSp = -13;

struct Table {
  int code[32];
};

Table MakeTable(Set set) {
  Table t{};
  switch (set) {
    case kUpper:
    case kLower:
      t.code[0] = kPs;
      t.code[1] = ' ';
      for (int i = 0; i < 26; ++i) t.code[2 + i] = (set == kUpper ? 'A' : 'a') + i;
      t.code[28] = set == kUpper ? kLl : kUs;
      t.code[29] = kMl;
      t.code[30] = kDl;
      t.code[31] = kBs;
      break;
    case kMixed: {
      t.code[0] = kPs;
      t.code[1] = ' ';
      for (int i = 0; i < 13; ++i) t.code[2 + i] = 1 + i;
      for (int i = 0; i < 5; ++i) t.code[15 + i] = 27 + i;
      const char rest[] = "@\\^_`|~";
      for (int i = 0; i < 7; ++i) t.code[20 + i] = rest[i];
      t.code[27] = 127;
      t.code[28] = kLl;
      t.code[29] = kUl;
      t.code[30] = kPl;
      t.code[31] = kBs;
      break;
    }
    case kPunct: {
      t.code[0] = kFlg;
      t.code[1] = '\r';
      t.code[2] = kCrLf;
      t.code[3] = kDotSp;
      t.code[4] = kCommaSp;
      t.code[5] = kColonSp;
      const char rest[] = "!\"#$%&'()*+,-./:;<=>?[]{}";
      for (int i = 0; i < 25; ++i) t.code[6 + i] = rest[i];
      t.code[31] = kUl;
      break;
    }
    default:
      t.code[0] = kPs;
      t.code[1] = ' ';
      for (int i = 0; i < 10; ++i) t.code[2 + i] = '0' + i;
      t.code[12] = ',';
      t.code[13] = '.';
      t.code[14] = kUl;
      t.code[15] = kUs;
      break;
  }
  return t;
}

const Table& TableOf(Set set) {
  static const Table kTables[5] = {MakeTable(kUpper), MakeTable(kLower), MakeTable(kMixed), MakeTable(kPunct),
                                   MakeTable(kDigit)};
  return kTables[set];
}

class Decoder {
 public:
  Decoder(BitStream* bits, AztecContent* out) : out_(out) {
    uint32_t b = 0;
    bits_.reserve(bits->Left());
    while (bits->Read(1, &b)) bits_.push_back(static_cast<uint8_t>(b));
    // The last codeword is padded with 1s: a code cut short there ends the
    // data, one cut short elsewhere is damage.
    ones_from_ = bits_.size();
    while (ones_from_ > 0 && bits_[ones_from_ - 1] == 1) --ones_from_;
  }

  bool Run() {
    Set latch = kUpper, shift = kUpper;
    bool shifted = false;
    for (;;) {
      const size_t start = at_;
      const Set set = shifted ? shift : latch;
      int v = 0;
      if (!Read(set == kDigit ? 4 : 5, &v)) return Ended(start);
      shifted = false;
      const int code = TableOf(set).code[v];
      switch (code) {
        case kPs: shift = kPunct, shifted = true; break;
        case kUs: shift = kUpper, shifted = true; break;
        case kLl: latch = kLower; break;
        case kMl: latch = kMixed; break;
        case kDl: latch = kDigit; break;
        case kUl: latch = kUpper; break;
        case kPl: latch = kPunct; break;
        case kBs:
          if (!Binary()) return Ended(start);
          break;
        case kFlg:
          if (!Flag()) return failed_ ? false : Ended(start);
          break;
        case kCrLf: out_->bytes += "\r\n"; break;
        case kDotSp: out_->bytes += ". "; break;
        case kCommaSp: out_->bytes += ", "; break;
        case kColonSp: out_->bytes += ": "; break;
        default: out_->bytes += static_cast<char>(code); break;
      }
    }
  }

 private:
  bool Read(int n, int* v) {
    if (bits_.size() - at_ < static_cast<size_t>(n)) return false;
    *v = 0;
    for (int i = 0; i < n; ++i) *v = *v << 1 | bits_[at_++];
    return true;
  }
  // Out of bits in a code begun at `start`: the end when only padding was
  // left.
  bool Ended(size_t start) const { return start >= ones_from_; }

  bool Binary() {
    int n = 0;
    if (!Read(5, &n)) return false;
    if (n == 0) {
      if (!Read(11, &n)) return false;
      n += 31;
    }
    if (bits_.size() - at_ < static_cast<size_t>(n) * 8) return false;
    for (int i = 0; i < n; ++i) {
      int b = 0;
      Read(8, &b);
      out_->bytes += static_cast<char>(b);
    }
    return true;
  }

  bool Flag() {
    int n = 0;
    if (!Read(3, &n)) return false;
    if (n == 7) return Fail();
    if (n == 0) {
      // FNC1 ahead of every character (an ECI may come before it) marks
      // GS1.
      if (out_->bytes.empty() && !fnc1_)
        out_->gs1 = true;
      else
        out_->bytes += '\x1d';
      fnc1_ = true;
      return true;
    }
    int eci = 0;
    for (int i = 0; i < n; ++i) {
      int d = 0;
      if (!Read(4, &d)) return false;
      if (d < 2 || d > 11) return Fail();
      eci = eci * 10 + d - 2;
    }
    out_->ecis.push_back(eci);
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::vector<uint8_t> bits_;
  size_t at_ = 0, ones_from_ = 0;
  bool fnc1_ = false;
  AztecContent* out_;
  bool failed_ = false;
};

// " ID " (optional), then the place and the count as letters, A for 1.
bool AppendHeader(AztecContent* out) {
  const std::string& b = out->bytes;
  size_t at = 0;
  if (!b.empty() && b[0] == ' ') {
    const size_t end = b.find(' ', 1);
    if (end == std::string::npos) return false;
    out->message_id = b.substr(1, end - 1);
    at = end + 1;
  }
  if (b.size() < at + 2 || b[at] < 'A' || b[at] > 'Z' || b[at + 1] < 'A' || b[at + 1] > 'Z') return false;
  out->sequence = b[at] - 'A' + 1;
  out->count = b[at + 1] - 'A' + 1;
  if (out->sequence > out->count) return false;
  out->bytes.erase(0, at + 2);
  return true;
}

}  // namespace

bool DecodeAztec(BitStream bits, AztecContent* out) {
  out->bytes.clear();
  out->gs1 = false;
  out->ecis.clear();
  out->sequence = out->count = 0;
  out->message_id.clear();
  // M/L then U/L, which say nothing, lead a structured append header.
  uint32_t lead = 0;
  const bool append = bits.Peek(10, &lead) && lead == (29u << 5 | 29u);
  Decoder d(&bits, out);
  if (!d.Run()) return false;
  return !append || AppendHeader(out);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
