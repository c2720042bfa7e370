// Counts the guest instructions a program executes under qemu-user between
// two marker functions, from the log of
//   qemu-arm -d in_asm,exec,nochain -D /dev/fd/3 PROGRAM ... 3>&1 | tracecount ...
// (or qemu-aarch64; guest addresses are taken as 64-bit either way)
// "in_asm" prints every translation block once, as it is translated, with its
// instructions; "exec" with "nochain" prints a line each time a block runs.
// Every instruction of a block runs when the block does (a block ends at the
// first branch), so counting blocks gives the same figures as single-stepping
// at a fraction of the log.
//
//   tracecount [--each] BEGIN END MAPS [PROFILE]
// BEGIN and END: guest addresses (hex) of the markers; counting starts after
// the block at BEGIN and stops at the block at END. MAPS: the guest's
// /proc/self/maps, written by the program before BEGIN (read at the end of the
// log). PROFILE, when given, receives one line per instruction that ran:
// count, object, offset in the object's file, instruction.
//
// --each: the markers may come in several pairs (one per frame); prints
// "interval N" per pair in order before the sums over all of them.
// Prints, for what ran between the markers:
//   total N
//   object NAME N      (file name of the mapping, "?" for anonymous memory)
//   class NAME N       (scalar, neon64, neon128, struct; see Classify)
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

struct Insn {
  uint64_t pc;
  std::string text;  // mnemonic and operands, as qemu prints them
};

struct Block {
  std::vector<Insn> insns;
  uint64_t runs = 0;  // executions between the markers
};

// The kind of work an instruction does, by the width of the data it handles.
// 32-bit ARM (NEON mnemonics start with "v"):
// struct   vld2/3/4, vst2/3/4 (interleaving loads and stores, slow on in-order cores)
// neon128  NEON or VFP with a q register, or vld1/vst1 of two or more d registers
// neon64   NEON or VFP on d registers only
// scalar   everything else (core registers, single-precision VFP, system)
// A64 (no mnemonic starts with "v"):
// struct   ld2/3/4, st2/3/4 (and their replicating forms)
// neon128  an operand arranged .16b, .8h, .4s or .2d, a q register, or ld1/st1
//          of two or more registers
// neon64   an operand arranged .8b, .4h, .2s or .1d, a d register, or a lane
//          of a vector register (v0.b[3])
// scalar   everything else (general registers, b/h/s registers, system)
bool HasRegister(const std::string& ops, char kind) {
  for (size_t i = 0; i + 1 < ops.size(); ++i) {
    const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(ops[i - 1]));
    if (start && ops[i] == kind && std::isdigit(static_cast<unsigned char>(ops[i + 1]))) {
      // A register name ends at its number.
      size_t j = i + 1;
      while (j < ops.size() && std::isdigit(static_cast<unsigned char>(ops[j]))) ++j;
      if (j == ops.size() || !std::isalnum(static_cast<unsigned char>(ops[j]))) return true;
    }
  }
  return false;
}

// Registers in the first {...} list of ops: 1 for "{d16}", 2 for "{d16, d17}"
// or "{d16-d17}" (or more), 0 without a list.
int ListLength(const std::string& ops) {
  const size_t open = ops.find('{'), close = ops.find('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return 0;
  const std::string list = ops.substr(open, close - open);
  return list.find(',') != std::string::npos || list.find('-') != std::string::npos ? 2 : 1;
}

bool HasArrangement(const std::string& ops, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds) {
    for (size_t at = ops.find(k); at != std::string::npos; at = ops.find(k, at + 1)) {
      const size_t end = at + std::strlen(k);
      if (end == ops.size() || !std::isalnum(static_cast<unsigned char>(ops[end]))) return true;
    }
  }
  return false;
}

const char* ClassifyA64(const std::string& mnemonic, const std::string& ops) {
  for (const char* m : {"ld2", "ld3", "ld4", "st2", "st3", "st4", "ld2r", "ld3r", "ld4r"}) {
    if (mnemonic == m) return "struct";
  }
  if (HasArrangement(ops, {".16b", ".8h", ".4s", ".2d"}) || HasRegister(ops, 'q')) return "neon128";
  if ((mnemonic == "ld1" || mnemonic == "st1") && ListLength(ops) >= 2) return "neon128";
  if (HasArrangement(ops, {".8b", ".4h", ".2s", ".1d"}) || HasRegister(ops, 'd')) return "neon64";
  // A lane: "v3.b[1]", "v0.s[0]".
  for (size_t at = ops.find('['); at != std::string::npos; at = ops.find('[', at + 1)) {
    if (at >= 2 && ops[at - 2] == '.' && std::isalpha(static_cast<unsigned char>(ops[at - 1]))) return "neon64";
  }
  return "scalar";
}

const char* Classify(const std::string& text) {
  const size_t end = text.find_first_of(" \t");
  const std::string mnemonic = text.substr(0, end);
  const std::string ops = end == std::string::npos ? std::string() : text.substr(end);
  if (mnemonic.empty()) return "scalar";
  if (mnemonic[0] != 'v') return ClassifyA64(mnemonic, ops);
  if (mnemonic.size() >= 4 && (mnemonic.compare(0, 3, "vld") == 0 || mnemonic.compare(0, 3, "vst") == 0) &&
      mnemonic[3] >= '2' && mnemonic[3] <= '4') {
    return "struct";
  }
  if (HasRegister(ops, 'q')) return "neon128";
  if (!HasRegister(ops, 'd')) return "scalar";
  if ((mnemonic.compare(0, 4, "vld1") == 0 || mnemonic.compare(0, 4, "vst1") == 0) && ListLength(ops) >= 2) {
    return "neon128";
  }
  return "neon64";
}

struct Mapping {
  uint64_t start, end, offset;
  std::string name;
};

std::vector<Mapping> ReadMaps(const char* path) {
  std::vector<Mapping> maps;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return maps;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long start = 0, end = 0, offset = 0;
    char perms[8] = {}, dev[32] = {};
    unsigned long inode = 0;
    int used = 0;
    if (std::sscanf(line, "%lx-%lx %7s %lx %31s %lu %n", &start, &end, perms, &offset, dev, &inode, &used) < 6)
      continue;
    std::string name = line + used;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty()) name = "?";
    maps.push_back({start, end, offset, name});
  }
  std::fclose(f);
  return maps;
}

const Mapping* Find(const std::vector<Mapping>& maps, uint64_t pc) {
  for (const Mapping& m : maps) {
    if (pc >= m.start && pc < m.end) return &m;
  }
  return nullptr;
}

uint64_t Hex(const char* p, const char** end) {
  uint64_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      v = v * 16 + static_cast<uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v = v * 16 + static_cast<uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v = v * 16 + static_cast<uint64_t>(c - 'A' + 10);
    } else {
      break;
    }
  }
  if (end) *end = p;
  return v;
}

// Reads stdin line by line with large reads: the log runs to gigabytes.
class LineReader {
 public:
  LineReader() : buf_(size_t{1} << 22) {}
  // The next line without its newline, or null at the end.
  const char* Next(size_t* len) {
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(buf_.data() + pos_, '\n', fill_ - pos_));
      if (nl) {
        const char* line = buf_.data() + pos_;
        *len = static_cast<size_t>(nl - line);
        buf_[static_cast<size_t>(nl - buf_.data())] = '\0';
        pos_ = static_cast<size_t>(nl - buf_.data()) + 1;
        return line;
      }
      if (eof_) {
        if (pos_ == fill_) return nullptr;
        if (fill_ == buf_.size()) buf_.push_back('\0');
        buf_[fill_] = '\0';
        const char* line = buf_.data() + pos_;
        *len = fill_ - pos_;
        pos_ = fill_;
        return line;
      }
      std::memmove(buf_.data(), buf_.data() + pos_, fill_ - pos_);
      fill_ -= pos_;
      pos_ = 0;
      if (fill_ == buf_.size()) buf_.resize(buf_.size() * 2);
      const ssize_t n = read(0, buf_.data() + fill_, buf_.size() - fill_);
      if (n <= 0) {
        eof_ = true;
      } else {
        fill_ += static_cast<size_t>(n);
      }
    }
  }

 private:
  std::vector<char> buf_;
  size_t pos_ = 0, fill_ = 0;
  bool eof_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool each = argc > 1 && std::strcmp(argv[1], "--each") == 0;
  if (each) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: tracecount [--each] BEGIN END MAPS [PROFILE] < qemu-log\n");
    return 2;
  }
  // Bit 0 marks Thumb code on 32-bit ARM.
  const uint64_t begin = std::strtoull(argv[1], nullptr, 16) & ~uint64_t{1};
  const uint64_t end = std::strtoull(argv[2], nullptr, 16) & ~uint64_t{1};

  std::vector<Block> blocks;
  std::unordered_map<uint64_t, size_t> by_host;  // host code address -> block
  bool in_block = false;
  bool pending = false;  // the last translated block awaits its first "Trace" line
  bool counting = false;
  int begins = 0, ends = 0;
  uint64_t running = 0;  // instructions counted so far
  std::vector<uint64_t> intervals;  // running at each end marker
  LineReader reader;
  size_t len = 0;
  while (const char* line = reader.Next(&len)) {
    if (len >= 3 && std::strncmp(line, "IN:", 3) == 0) {
      blocks.emplace_back();
      in_block = true;
      pending = true;
      continue;
    }
    if (in_block) {
      // "0x00010372:  f7ff ffxx  bl       #0x1045c"
      if (len > 2 && line[0] == '0' && line[1] == 'x') {
        const char* p = nullptr;
        const uint64_t pc = Hex(line, &p);
        if (*p == ':') ++p;
        while (*p == ' ') ++p;
        // Skip the encoding: hex groups followed by two spaces.
        const char* text = std::strstr(p, "  ");
        text = text ? text : p;
        while (*text == ' ') ++text;
        blocks.back().insns.push_back({pc, text});
        continue;
      }
      in_block = false;
    }
    // "Trace 0: 0x7f009c0000c0 [00000480/3fff18a0/00000000/00000201] sym"
    if (len > 6 && std::strncmp(line, "Trace ", 6) == 0) {
      const char* p = std::strchr(line, ':');
      if (p == nullptr) continue;
      ++p;
      while (*p == ' ') ++p;
      const uint64_t host = Hex(p, &p);
      const char* bracket = std::strchr(p, '[');
      if (bracket == nullptr) continue;
      const char* slash = std::strchr(bracket, '/');
      if (slash == nullptr) continue;
      const uint64_t pc = Hex(slash + 1, nullptr);
      size_t index;
      if (pending && !blocks.empty() && !blocks.back().insns.empty() && blocks.back().insns.front().pc == pc) {
        index = blocks.size() - 1;
        by_host[host] = index;
        pending = false;
      } else {
        const auto it = by_host.find(host);
        if (it == by_host.end() || blocks[it->second].insns.empty() || blocks[it->second].insns.front().pc != pc) {
          std::fprintf(stderr, "tracecount: block at 0x%08" PRIx64 " ran before its translation was seen\n", pc);
          return 1;
        }
        index = it->second;
      }
      if (pc == end && counting) {
        counting = false;
        ++ends;
        intervals.push_back(running);
      }
      if (counting) {
        ++blocks[index].runs;
        running += blocks[index].insns.size();
      }
      if (pc == begin) {
        counting = true;
        ++begins;
      }
    }
  }
  if (each ? begins < 1 || begins != ends : begins != 1 || ends != 1) {
    std::fprintf(stderr, "tracecount: markers seen %d and %d times (want %s)\n", begins, ends,
                 each ? "as many of each" : "once each");
    return 1;
  }

  // Per instruction, then per object and class.
  std::map<uint64_t, std::pair<uint64_t, std::string>> per_pc;
  for (const Block& b : blocks) {
    if (b.runs == 0) continue;
    for (const Insn& i : b.insns) {
      auto& slot = per_pc[i.pc];
      slot.first += b.runs;
      slot.second = i.text;
    }
  }
  const std::vector<Mapping> maps = ReadMaps(argv[3]);
  if (maps.empty()) {
    std::fprintf(stderr, "tracecount: no mappings in %s\n", argv[3]);
    return 1;
  }
  uint64_t total = 0;
  std::map<std::string, uint64_t> objects, classes;
  for (const char* c : {"scalar", "neon64", "neon128", "struct"}) classes[c] = 0;
  FILE* profile = argc == 5 ? std::fopen(argv[4], "w") : nullptr;
  if (argc == 5 && profile == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  std::vector<std::pair<uint64_t, std::string>> lines;
  for (const auto& [pc, entry] : per_pc) {
    const Mapping* m = Find(maps, pc);
    const std::string object = m ? m->name : "?";
    total += entry.first;
    objects[object] += entry.first;
    classes[Classify(entry.second)] += entry.first;
    if (profile) {
      char head[128];
      std::snprintf(head, sizeof head, "%12" PRIu64 "  %-28s %08" PRIx64 "  ", entry.first, object.c_str(),
                    m ? pc - m->start + m->offset : pc);
      lines.emplace_back(entry.first, head + entry.second);
    }
  }
  if (profile) {
    // Program order within each object; the counts show the hot loops.
    for (const auto& l : lines) std::fprintf(profile, "%s\n", l.second.c_str());
    std::fclose(profile);
  }
  if (each) {
    for (size_t i = 0; i < intervals.size(); ++i)
      std::printf("interval %" PRIu64 "\n", intervals[i] - (i ? intervals[i - 1] : 0));
  }
  std::printf("total %" PRIu64 "\n", total);
  for (const auto& [name, n] : objects) std::printf("object %s %" PRIu64 "\n", name.c_str(), n);
  for (const auto& [name, n] : classes) std::printf("class %s %" PRIu64 "\n", name.c_str(), n);
  return 0;
}
