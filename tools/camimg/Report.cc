/*
 * Builds the JSON document of a run and keeps track of failures on standard output. Text that is
 * not UTF-8 is handled in two ways: PutName stores a name so that NameOf can restore its exact
 * bytes, while JsonText escapes bad bytes for reading. Stdout::Write and Stdout::Finish share two
 * variables in which the first failure sticks, so a later success cannot hide it.
 */
#include "Report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CodeText.h"

namespace camimg {

namespace {
int g_stdout_errno = 0;
bool g_stdout_failed = false;
}  // namespace

json Document(const Outcome& o) {
  json doc;
  doc["command"] = o.command.empty() ? json(nullptr) : json(o.command);
  doc["status"] = o.code;
  doc["inputs"] = o.inputs;
  doc["results"] = o.results;
  doc["outputs"] = o.outputs;
  doc["error"] = o.error;
  return doc;
}

std::string Dump(const json& doc) { return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

void PutName(json& object, const std::string& name, const std::string& key) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  if (IsUtf8(bytes, name.size())) {
    object[key] = name;
  } else {
    object[key] = nullptr;
    object[key + "_hex"] = Hex(bytes, name.size());
  }
}

std::string NameOf(const json& object, const std::string& key) {
  if (!object.is_object() || !object.contains(key)) return "";
  if (object[key].is_string()) return object[key].get<std::string>();
  const std::string hex = object.value(key + "_hex", std::string());
  // Expects the lowercase digits PutName writes: "e9" gives 14 << 4 | 9, the byte 0xE9.
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string name;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) name += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
  return name;
}

std::string JsonText(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* d = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n;) {
    // A length of 0 marks a byte that starts no valid sequence; just that byte is escaped, and the
    // scan resumes at the next one.
    const size_t len = Utf8Length(d + i, n - i);
    if (len > 0) {
      s.append(text, i, len);
      i += len;
    } else {
      s += "\\x";
      s += kDigits[d[i] >> 4];
      s += kDigits[d[i] & 15];
      ++i;
    }
  }
  return s;
}

std::string Reason(int err) { return err ? std::strerror(err) : ""; }

bool Fail(Outcome& o, const std::string& message, const std::string& file, int err) {
  o.code = kExitFailed;
  // The message keeps the raw bytes of names for the terminal, while the JSON copy is escaped. A
  // later Fail replaces the earlier error entirely.
  o.message = err ? message + ": " + Reason(err) : message;
  o.error = json::object();
  o.error["message"] = JsonText(o.message);
  if (!file.empty()) PutName(o.error, file);
  if (err) o.error["reason"] = JsonText(Reason(err));
  return false;
}

bool Stdout::Write(const void* data, size_t size) {
  if (size == 0) return !g_stdout_failed;
  errno = 0;
  if (std::fwrite(data, 1, size, stdout) != size) {
    if (!g_stdout_failed) g_stdout_errno = errno;
    g_stdout_failed = true;
  }
  return !g_stdout_failed;
}

bool Stdout::Finish(std::string* reason) {
  errno = 0;
  // Buffered output may fail only when flushed, so success is known only after this call.
  if (std::fflush(stdout) != 0 && !g_stdout_failed) {
    g_stdout_errno = errno;
    g_stdout_failed = true;
  }
  if (std::ferror(stdout) && !g_stdout_failed) g_stdout_failed = true;
  if (g_stdout_failed) *reason = g_stdout_errno ? Reason(g_stdout_errno) : "write error";
  return !g_stdout_failed;
}

}  // namespace camimg
