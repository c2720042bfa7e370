/*
 * Turns command-line names into files the library can open, decodes them, and sends results to
 * files or standard output, recording failures and outputs in an Outcome. ResolveInputs has to run
 * first: it swaps "-" for a temporary file, so that Load and CopyInput open only the path while
 * messages keep the name as given. When either of them fails, DecodeFailure looks at the file
 * itself for a better explanation than the status. WriteJpeg and WriteBytes share the helpers for
 * standard output and bookkeeping, and list an output only once its write has succeeded.
 */
#include "Pictures.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace camimg {

using namespace TavoCamImgSDK;
namespace fs = std::filesystem;

namespace {

// Set only after a complete read, so a non-null value means the file holds all of standard input
// and a second "-" can reuse its path.
std::unique_ptr<TempFile> g_stdin;  // standard input, once read

bool ReadStdin(std::string* path, std::string* error) {
  if (g_stdin) {
    *path = g_stdin->path();
    return true;
  }
  if (isatty(STDIN_FILENO)) {
    *error = "-: standard input is a terminal; pipe a JPEG into it";
    return false;
  }
  auto temp = std::make_unique<TempFile>(".jpg");
  FILE* f = temp->path().empty() ? nullptr : std::fopen(temp->path().c_str(), "wb");
  if (f == nullptr) {
    *error = "-: cannot keep standard input in a temporary file: " + Reason(errno);
    return false;
  }
  char chunk[1 << 16];
  size_t n;
  bool ok = true;
  int err = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    if (std::fwrite(chunk, 1, n, f) != n) {
      // errno is saved at once because the fclose below may change it.
      ok = false, err = errno;
      break;
    }
  }
  if (std::ferror(stdin)) {
    *error = "-: cannot read standard input: " + Reason(errno);
    std::fclose(f);
    return false;
  }
  // fclose flushes the last buffered bytes, so a full disk may show up only here. An earlier write
  // error keeps its own errno.
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (!ok) {
    *error = "-: cannot keep standard input in a temporary file: " + Reason(err);
    return false;
  }
  // Until this move the file belongs to the local `temp`, so each failed return above also deletes
  // the partial copy.
  g_stdin = std::move(temp);
  *path = g_stdin->path();
  return true;
}

// What the first bytes say the file is, when it is not a JPEG.
std::string OtherFormat(const unsigned char* b, size_t n) {
  // Lengths are passed explicitly because some signatures contain zero bytes, which would end a C
  // string early. The size test comes first, so a short file is not compared past its n bytes.
  auto starts = [&](const char* magic, size_t len, size_t at = 0) {
    return n >= at + len && std::memcmp(b + at, magic, len) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
  if (starts("BM", 2)) return "BMP";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WebP";
  // The type sits at bytes 4 to 7 and the brand at 8 to 11, so "ftyp" followed by "heic" gives
  // HEIF. A brand not listed here goes on to the later tests.
  if (starts("ftyp", 4, 4)) {
    if (starts("avif", 4, 8)) return "AVIF";
    if (starts("heic", 4, 8) || starts("heix", 4, 8) || starts("mif1", 4, 8) || starts("msf1", 4, 8)) return "HEIF";
  }
  if (starts("%PDF", 4)) return "PDF";
  if (starts("\xff\x0a", 2) || starts("\0\0\0\x0cjXL ", 8)) return "JPEG XL";
  return "";
}

// True for a JPEG whose colours are CMYK or YCCK, as TurboJPEG reads its
// header (the library's decoder takes neither).
bool IsCmykJpeg(const char* path) {
  // Anything that goes wrong here counts as "not CMYK", which lets DecodeFailure fall back to the
  // message for its status.
  FileReader reader;
  if (reader.Read(path) != kOk || reader.GetReadLength() <= 0) return false;
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return false;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const bool cmyk = tjDecompressHeader3(tj, reader.GetReadBuffer(), static_cast<unsigned long>(reader.GetReadLength()),
                                        &width, &height, &subsampling, &colorspace) == 0 &&
                    (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK);
  tjDestroy(tj);
  return cmyk;
}

}  // namespace

std::string ShortStatus(int status) { return " (status " + std::to_string(status) + ")"; }

TempFile::TempFile(const std::string& suffix) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string tmpl = (dir / ("camimg-XXXXXX" + suffix)).string();
  // mkstemps replaces the XXXXXX in place, hence the writable buffer, and needs the suffix length
  // to find it. It also creates the file, which reserves the name; only the name is kept, so the
  // descriptor is closed. On failure path_ stays empty, which ReadStdin checks and the destructor
  // skips.
  const int fd = mkstemps(tmpl.data(), static_cast<int>(suffix.size()));
  if (fd >= 0) {
    close(fd);
    path_ = tmpl;
  }
}

TempFile::~TempFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool ResolveInputs(const std::vector<std::string>& args, std::vector<Input>* inputs, std::string* error) {
  inputs->clear();
  for (const auto& a : args) {
    // Name and path start out equal; for "-" only the path is replaced, so reports still say "-".
    Input in{a, a};
    if (a == "-" && !ReadStdin(&in.path, error)) return false;
    inputs->push_back(in);
  }
  return true;
}

// The checks run from the most basic cause to the most specific, and the first match wins; the
// status decides only when the file starts like a JPEG and is not CMYK. A PNG, for example, is
// reported as a PNG whatever the status was.
std::string DecodeFailure(const Input& in, int status, int err) {
  const std::string who = in.name + ": ";
  std::error_code ec;
  if (fs::is_directory(in.path, ec)) return who + "is a folder, not a picture";
  // Tested before fopen, because opening a named pipe for reading would block until a writer
  // appears.
  if (fs::exists(in.path, ec) && !fs::is_regular_file(in.path, ec))
    return who + "not a regular file (give - to read standard input)";
  FILE* f = std::fopen(in.path.c_str(), "rb");
  if (f == nullptr) {
    const int open_err = errno;
    // The errno of the original attempt is preferred; the one from this second open is used only
    // when the caller had none.
    return who + "cannot open the file: " + Reason(err ? err : open_err);
  }
  unsigned char head[16];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n == 0) return who + "empty file, not a JPEG";
  const std::string other = OtherFormat(head, n);
  if (!other.empty()) return who + "a " + other + " picture, not a JPEG (camimg reads JPEG files only)";
  // A JPEG starts with the marker FF D8, and the next marker begins with another FF.
  const bool jpeg = n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  if (!jpeg) return who + "not a JPEG file";
  if (IsCmykJpeg(in.path.c_str()))
    return who +
           "a CMYK JPEG; the library decodes greyscale and colour (YCbCr/RGB) JPEGs only, convert it to RGB first";
  switch (status) {
    case kBadArgument: return who + "cannot read the file" + (err ? ": " + Reason(err) : ShortStatus(status));
    case kNoStorage: return who + "picture too large to decode";
    case kCannotOpen: return who + "cannot read the file" + (err ? ": " + Reason(err) : ShortStatus(status));
    case kHeaderRejected: return who + "damaged JPEG header";
    case kDecompressFailed: return who + "corrupt JPEG data";
    default: return who + "cannot decode" + ShortStatus(status);
  }
}

std::unique_ptr<Bitmap> Load(const Input& in, eTavoCamImgClrFmt format, Outcome& o) {
  ImageDecoderJPEG decoder;
  decoder.SetOutputFormat(format);
  Bitmap* bitmap = nullptr;
  // Successful calls need not reset errno, so it is cleared before the decode and copied right
  // after it, before DecodeFailure makes system calls of its own.
  errno = 0;
  const int status = decoder.Decode(in.path.c_str(), &bitmap);
  const int err = errno;
  if (status != kOk) {
    Fail(o, DecodeFailure(in, status, err), in.name);
    return nullptr;
  }
  // The caller owns the decoded bitmap from here on.
  return std::unique_ptr<Bitmap>(bitmap);
}

json InputEntry(const Input& in, const Bitmap* picture) {
  json entry;
  PutName(entry, in.name);
  if (picture) {
    entry["width"] = picture->GetWidth();
    entry["height"] = picture->GetHeight();
  }
  return entry;
}

std::string Shown(const std::string& out) { return out == "-" ? "standard output" : out; }

namespace {

bool ToStdout(const unsigned char* data, size_t size, const std::string& what, Outcome& o) {
  // The result can be ignored because a failed write is remembered and Finish reports it. Finish
  // also flushes, so true means that the bytes have left the stdio buffer.
  Stdout::Write(data, size);
  std::string reason;
  if (!Stdout::Finish(&reason)) {
    Fail(o, "standard output: cannot write the " + what + ": " + reason, "-");
    o.error["reason"] = JsonText(reason);
    return false;
  }
  return true;
}

// A negative `bytes` means the size is unknown, and the field is then left out.
void Written(Outcome& o, const std::string& out, const std::string& what, long long bytes) {
  json entry;
  PutName(entry, out);
  entry["what"] = what;
  if (bytes >= 0) entry["bytes"] = bytes;
  o.outputs.push_back(entry);
}

// Gives -1 for targets without a meaningful size, such as a device, and when the size cannot be
// read.
long long FileBytes(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return -1;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace

bool WriteJpeg(const Bitmap& picture, const std::string& out, int quality, const std::string& what, Outcome& o) {
  ImageEncoderJPEG encoder;
  if (out == "-") {
    unsigned char* block = nullptr;
    int size = 0;
    const int status = encoder.Encode(&picture, block, size, quality);
    // The encoder's block is released with free, not delete, on every return below, including the
    // failed ones.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(block, &std::free);
    if (status != kOk) return Fail(o, "cannot encode the " + what + " as JPEG" + ShortStatus(status));
    if (!ToStdout(block, static_cast<size_t>(size), what, o)) return false;
    Written(o, out, what, size);
    return true;
  }
  errno = 0;
  const int status = encoder.Encode(&picture, out.c_str(), quality);
  const int err = errno;  // the writer's failed call, if it was one
  // With a saved errno the system's reason is appended by Fail; without one the status number
  // stands in for it.
  if (status == kCannotWrite) {
    if (err) return Fail(o, out + ": cannot write the " + what, out, err);
    return Fail(o, out + ": cannot write the " + what + ShortStatus(status), out);
  }
  if (status != kOk) return Fail(o, out + ": cannot encode the " + what + " as JPEG" + ShortStatus(status), out);
  Written(o, out, what, FileBytes(out));
  return true;
}

bool WriteBytes(const unsigned char* data, size_t size, const std::string& out, const std::string& what, Outcome& o) {
  if (out == "-") {
    if (!ToStdout(data, size, what, o)) return false;
    Written(o, out, what, static_cast<long long>(size));
    return true;
  }
  // The writer takes an unsigned length, so a larger size would be cut by the cast: 4294967296
  // would become 0.
  if (size > 0xFFFFFFFFu) return Fail(o, out + ": the " + what + " is too large to write", out);
  errno = 0;
  const int status = FileWriter::Write(out.c_str(), data, static_cast<unsigned>(size));
  const int err = errno;
  if (status == kCannotWrite) {
    if (err) return Fail(o, out + ": cannot write the " + what, out, err);
    return Fail(o, out + ": cannot write the " + what + ShortStatus(status), out);
  }
  if (status != kOk) return Fail(o, out + ": cannot write the " + what + ShortStatus(status), out);
  Written(o, out, what, FileBytes(out));
  return true;
}

bool CopyInput(const Input& in, const std::string& out, const std::string& what, Outcome& o) {
  FileReader reader;
  errno = 0;
  const int status = reader.Read(in.path.c_str());
  const int err = errno;
  // Told like the decoder's: a null path, or a file that cannot be read.
  const int as_decoded = status == kBadArgument ? kBadArgument : kCannotOpen;
  if (status != kOk) return Fail(o, DecodeFailure(in, as_decoded, err), in.name);
  // The buffer is the reader's, so `reader` has to stay alive until WriteBytes returns.
  return WriteBytes(reader.GetReadBuffer(), static_cast<size_t>(reader.GetReadLength()), out, what, o);
}

}  // namespace camimg
