#include "reader/datamatrix/Encodation.h"

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace reader {

namespace {

constexpr int kPad = 129, kLatchC40 = 230, kLatchBase256 = 231, kFnc1 = 232, kAppend = 233, kProgramming = 234,
              kUpperShift = 235, kMacro05 = 236, kMacro06 = 237, kLatchX12 = 238, kLatchText = 239, kLatchEdifact = 240,
              kEci = 241, kUnlatch = 254;

enum class Mode { kAscii, kC40, kText, kX12, kEdifact, kBase256, kDone };

class Decoder {
 public:
  Decoder(const std::vector<int>& data, DataMatrixContent* out) : data_(data), out_(out) {}

  bool Run() {
    Mode mode = Mode::kAscii;
    while (mode != Mode::kDone) {
      switch (mode) {
        case Mode::kAscii: mode = Ascii(); break;
        case Mode::kC40:
        case Mode::kText:
        case Mode::kX12: mode = Triples(mode); break;
        case Mode::kEdifact: mode = Edifact(); break;
        case Mode::kBase256: mode = Base256(); break;
        case Mode::kDone: break;
      }
      if (failed_) return false;
    }
    if (upper_) return false;  // an upper shift with nothing after it
    out_->bytes += trailer_;
    return true;
  }

 private:
  bool More() const { return at_ < data_.size(); }
  int Next() { return data_[at_++]; }
  Mode Fail() {
    failed_ = true;
    return Mode::kDone;
  }
  void Emit(int c) {
    if (upper_) c += 128, upper_ = false;
    out_->bytes += static_cast<char>(c);
  }
  // FNC1: the GS1 flag as the first codeword, a separator anywhere else.
  void Fnc1() {
    if (at_ == 1) {
      out_->gs1 = true;
      return;
    }
    out_->bytes += '\x1d';
  }

  Mode Ascii() {
    while (More()) {
      const size_t pos = at_;
      const int c = Next();
      if (c >= 1 && c <= 128) {
        Emit(c - 1);
      } else if (c == kPad) {
        return Mode::kDone;  // what follows is padding
      } else if (c >= 130 && c <= 229) {
        const int v = c - 130;
        Emit('0' + v / 10);
        Emit('0' + v % 10);
      } else if (c == kLatchC40) {
        return Mode::kC40;
      } else if (c == kLatchBase256) {
        return Mode::kBase256;
      } else if (c == kFnc1) {
        Fnc1();
      } else if (c == kAppend) {
        // Symbol sequence (high nibble its place, low nibble 17 less the
        // count), then the file identification's two codewords.
        if (pos != 0 || data_.size() < 4) return Fail();
        const int seq = Next();
        out_->sequence = (seq >> 4) + 1;
        out_->count = 17 - (seq & 15);
        at_ += 2;
        if (out_->count < 2 || out_->sequence > out_->count) return Fail();
      } else if (c == kProgramming) {
        if (pos != 0) return Fail();
        out_->reader_programming = true;
      } else if (c == kUpperShift) {
        if (upper_) return Fail();
        upper_ = true;
      } else if (c == kMacro05 || c == kMacro06) {
        if (pos != 0) return Fail();
        out_->bytes += c == kMacro05 ? "[)>\x1e"
                                       "05\x1d"
                                     : "[)>\x1e"
                                       "06\x1d";
        trailer_ = "\x1e\x04";
      } else if (c == kLatchX12) {
        return Mode::kX12;
      } else if (c == kLatchText) {
        return Mode::kText;
      } else if (c == kLatchEdifact) {
        return Mode::kEdifact;
      } else if (c == kEci) {
        if (!More()) return Fail();
        const int c1 = Next();
        int eci = 0;
        if (c1 >= 1 && c1 <= 127) {
          eci = c1 - 1;
        } else if (c1 >= 128 && c1 <= 191) {
          if (!More()) return Fail();
          eci = (c1 - 128) * 254 + (Next() - 1) + 127;
        } else if (c1 >= 192 && c1 <= 207) {
          if (at_ + 2 > data_.size()) return Fail();
          const int c2 = Next(), c3 = Next();
          eci = (c1 - 192) * 64516 + (c2 - 1) * 254 + (c3 - 1) + 16383;
        } else {
          return Fail();
        }
        out_->ecis.push_back(eci);
      } else {
        return Fail();  // 0, and 242 to 255
      }
    }
    return Mode::kDone;
  }

  // C40, Text and X12: three values in each pair of codewords.
  Mode Triples(Mode mode) {
    int shift = 0;
    while (More()) {
      const int c1 = data_[at_];
      // The unlatch may be the last codeword, alone.
      if (c1 == kUnlatch) {
        ++at_;
        if (shift != 0) return Fail();
        return Mode::kAscii;
      }
      if (at_ + 2 > data_.size()) break;
      const int v = c1 * 256 + data_[at_ + 1] - 1;
      at_ += 2;
      if (v < 0 || v >= 64000) return Fail();
      const int values[3] = {v / 1600, (v / 40) % 40, v % 40};
      for (int value : values) {
        if (mode == Mode::kX12) {
          static const char kX12[] = "\r*> ";
          if (value < 4) {
            Emit(kX12[value]);
          } else if (value < 14) {
            Emit('0' + value - 4);
          } else {
            Emit('A' + value - 14);
          }
          continue;
        }
        if (!Value(mode, value, &shift)) return Fail();
      }
    }
    if (shift != 0) return Fail();
    // One codeword left: ASCII (the encoder's way out without an unlatch);
    // none: the data ends here.
    return More() ? Mode::kAscii : Mode::kDone;
  }

  // One C40 or Text value, in the set `*shift` chose.
  bool Value(Mode mode, int value, int* shift) {
    const bool text = mode == Mode::kText;
    const int set = *shift;
    *shift = 0;
    switch (set) {
      case 0:
        if (value < 3) {
          *shift = value + 1;
        } else if (value == 3) {
          Emit(' ');
        } else if (value < 14) {
          Emit('0' + value - 4);
        } else {
          Emit((text ? 'a' : 'A') + value - 14);
        }
        return true;
      case 1:
        Emit(value);  // 0 to 31: the control characters
        return value < 32;
      case 2:
        if (value < 15) {
          Emit('!' + value);
        } else if (value < 22) {
          Emit(':' + value - 15);
        } else if (value < 27) {
          Emit('[' + value - 22);
        } else if (value == 27) {
          if (upper_) return false;
          Fnc1();
        } else if (value == 30) {
          if (upper_) return false;
          upper_ = true;
        } else {
          return false;
        }
        return true;
      case 3:
        if (value >= 32) return false;
        if (!text) {
          Emit(96 + value);  // '`', 'a' to 'z', '{' to DEL
        } else if (value == 0) {
          Emit('`');
        } else if (value < 27) {
          Emit('A' + value - 1);
        } else {
          Emit('{' + value - 27);
        }
        return true;
    }
    return false;
  }

  // Four 6-bit values in each three codewords; 31 returns to ASCII at the
  // codeword after the one where its bits end. Fewer than three codewords
  // left are ASCII (the encoder's way out without an unlatch).
  Mode Edifact() {
    while (data_.size() - at_ >= 3) {
      uint32_t bits = 0;
      for (int k = 0; k < 3; ++k) bits = (bits << 8) | static_cast<uint32_t>(Next());
      for (int shift = 18; shift >= 0; shift -= 6) {
        const int v = static_cast<int>((bits >> shift) & 63u);
        if (v == 31) {
          const int used = (24 - shift + 7) / 8;  // codewords its bits reach into
          at_ -= static_cast<size_t>(3 - used);
          return Mode::kAscii;
        }
        Emit(v >= 32 ? v : v + 64);
      }
    }
    return More() ? Mode::kAscii : Mode::kDone;
  }

  // A length (0: to the end of the data), then that many bytes, each
  // codeword unrandomized by its position.
  Mode Base256() {
    const auto take = [&](int* byte) {
      if (!More()) return false;
      const int position = static_cast<int>(at_) + 1;
      const int pseudo = ((149 * position) % 255) + 1;
      int v = Next() - pseudo;
      if (v < 0) v += 256;
      *byte = v;
      return true;
    };
    int d1 = 0;
    if (!take(&d1)) return Fail();
    size_t length = 0;
    if (d1 == 0) {
      length = data_.size() - at_;
    } else if (d1 < 250) {
      length = static_cast<size_t>(d1);
    } else {
      int d2 = 0;
      if (!take(&d2)) return Fail();
      length = static_cast<size_t>(250 * (d1 - 249) + d2);
    }
    if (length > data_.size() - at_) return Fail();
    for (size_t i = 0; i < length; ++i) {
      int b = 0;
      take(&b);
      out_->bytes += static_cast<char>(b);
    }
    return More() ? Mode::kAscii : Mode::kDone;
  }

  const std::vector<int>& data_;
  DataMatrixContent* out_;
  size_t at_ = 0;
  bool upper_ = false, failed_ = false;
  std::string trailer_;
};

}  // namespace

bool DecodeDataMatrix(const std::vector<int>& data, DataMatrixContent* out) {
  *out = DataMatrixContent();
  for (int c : data)
    if (c < 0 || c > 255) return false;
  return Decoder(data, out).Run();
}

}  // namespace reader
}  // namespace TavoCamImgSDK
