// What a camimg subcommand produced, in one layout for every subcommand, and
// the tool's own writes to standard output.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace camimg {

using json = nlohmann::ordered_json;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // an input could not be read or an output not written
constexpr int kExitUsage = 2;  // the command line was refused
constexpr int kExitNoCode = 4;  // qr: the worker finished its pass and read no code

// One document per run. JSON carries the same five parts for every
// subcommand: "inputs" (one object per input, "file" first), "results",
// "outputs" (one object per file written, "file" and "what"), "error" (null,
// or "message" plus "file" and "reason" where known) and the exit "status".
// Every string in it is UTF-8: file names through PutName, other text that
// may quote one through JsonText.
struct Outcome {
  std::string command;
  int code = kExitOk;
  json inputs = json::array();
  json results = json::object();
  json outputs = json::array();
  json error = nullptr;
  std::string text;  // the report for people, printed on success
  std::string note;  // a line for stderr that is not an error (qr: no code)
  std::string message;  // the error line for people, names as they are ("" when none)
};

json Document(const Outcome& o);

// The document as printed: indented, one line feed after it. Strings that are
// not UTF-8 cannot reach it (see PutName and JsonText); were one to, its bad
// bytes would come out as U+FFFD rather than end the run.
std::string Dump(const json& doc);

// A file name into a JSON object. A Linux name is bytes: one that is UTF-8
// goes under `key` as a string; any other has `key` null and `key`_hex with
// its bytes as lowercase hex digits, as a code's "hex" is. So `key`_hex is
// there exactly when `key` is null. Every name camimg writes into JSON goes
// through here.
void PutName(json& object, const std::string& name, const std::string& key = "file");
// The name back from such an object ("" when it holds none).
std::string NameOf(const json& object, const std::string& key = "file");

// Text for a document that is not a name but may quote one (a message, a
// reason): UTF-8 stays as it is, each other byte becomes \xHH.
std::string JsonText(const std::string& text);

// Marks the run failed; the message is the whole line shown after "camimg: ".
// `file`, when given, is the name the error concerns.
// Returns false so that callers can `return Fail(...)`.
bool Fail(Outcome& o, const std::string& message, const std::string& file = "", int err = 0);

// The system's text for an errno value, or "" for 0.
std::string Reason(int err);

// Where the report goes and whether a picture travels on standard output.
// Every byte the tool itself writes to stdout goes through here, so that the
// first failure (and its errno) is kept for the end of the run.
class Stdout {
 public:
  static bool Write(const void* data, size_t size);
  static bool Put(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes; false with the reason once anything written to stdout was lost.
  static bool Finish(std::string* reason);
};

}  // namespace camimg
