// Pieces of JSON text for the run's report, written here rather than taken
// from a library so that the program needs nothing beyond the C++ library.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorl {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Appends `bytes` in base64 (RFC 4648, with padding).
void AppendBase64(std::string& out, std::string_view bytes);

// Appends `text` as a JSON value: a string where it is valid UTF-8, with
// quotes, backslashes and every control character escaped; otherwise the
// object {"bytes":"<base64 of the bytes>"}, since a JSON string holds only
// characters, and a name of a file may be any bytes.
void AppendJsonText(std::string& out, std::string_view text);

// One JSON object on one line, built field by field in the order added.
class JsonLine {
 public:
  // Starts the object with its "type" field.
  explicit JsonLine(std::string_view type);
  JsonLine& Text(std::string_view key, std::string_view value);
  JsonLine& Number(std::string_view key, long long value);
  JsonLine& Boolean(std::string_view key, bool value);
  // An array of [begin, end] pairs.
  JsonLine& Ranges(std::string_view key,
                   const std::vector<std::pair<long long, long long>>& ranges);
  // A value that is JSON already (an array or object built by the caller).
  JsonLine& Raw(std::string_view key, std::string_view json);
  // The object closed and ended by a line feed.
  [[nodiscard]] std::string Finish();

 private:
  void Key(std::string_view key);
  std::string text_;
};

// [[b,e],...] for `ranges`.
[[nodiscard]] std::string JsonRanges(const std::vector<std::pair<long long, long long>>& ranges);

}  // namespace vorl
