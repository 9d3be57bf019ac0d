/*
 * Builds the report's JSON by appending to strings. A JsonLine opens its object in the
 * constructor, each field method adds a key and a value, and Finish closes the object and gives
 * the text away. Keys and text values all pass through AppendJsonText, which decides between a
 * quoted string and base64.
 */
#include "driver/json_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/terminal_text.h"

namespace vorl {

// Goes from sequence to sequence; a length of 0 marks bytes that form none. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // The casts to unsigned char keep a byte of 0x80 or more from spreading its sign over the
    // group. "Man" is 0x4D616E, cut into 19, 22, 5 and 46: "TWFu".
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
        static_cast<unsigned char>(bytes[at + 2]);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  const std::size_t left = bytes.size() - at;
  if (left == 0) return;
  // One or two bytes are left, and the missing ones count as zero bits: "M" gives "TQ==", "Ma"
  // gives "TWE=".
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
  if (left == 2)
    group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  out += kDigits[group >> 18];
  out += kDigits[(group >> 12) & 63];
  out += left == 2 ? kDigits[(group >> 6) & 63] : '=';
  out += '=';
}

void AppendJsonText(std::string& out, std::string_view text) {
  if (!IsValidUtf8(text)) {
    out += "{\"bytes\":\"";
    AppendBase64(out, text);
    out += "\"}";
    return;
  }
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // DEL is no JSON control, but it is one to a terminal that shows
        // the report: escaped as well.
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          // Bytes from 0x80 on are copied one by one; the check above proved that they form whole
          // sequences.
          out += c;
        }
    }
  }
  out += '"';
}

std::string JsonRanges(const std::vector<std::pair<long long, long long>>& ranges) {
  std::string out = "[";
  for (const auto& [begin, end] : ranges) {
    // Anything beyond the opening bracket means that a pair came before. No ranges give "[]".
    if (out.size() > 1) out += ',';
    out += '[' + std::to_string(begin) + ',' + std::to_string(end) + ']';
  }
  out += ']';
  return out;
}

JsonLine::JsonLine(std::string_view type) {
  text_ = "{\"type\":";
  AppendJsonText(text_, type);
}

// The comma can go first because the constructor has already written "type". A key must be valid
// UTF-8, or it would become an object.
void JsonLine::Key(std::string_view key) {
  text_ += ',';
  AppendJsonText(text_, key);
  text_ += ':';
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonText(text_, value);
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, long long value) {
  Key(key);
  text_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Boolean(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::Ranges(std::string_view key,
                           const std::vector<std::pair<long long, long long>>& ranges) {
  return Raw(key, JsonRanges(ranges));
}

// The value goes in unescaped, so it must be complete JSON without a line feed.
JsonLine& JsonLine::Raw(std::string_view key, std::string_view json) {
  Key(key);
  text_ += json;
  return *this;
}

// Moves the text out, so it must be the last call on the object.
std::string JsonLine::Finish() {
  text_ += "}\n";
  return std::move(text_);
}

}  // namespace vorl
