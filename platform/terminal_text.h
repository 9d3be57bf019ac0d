// Text that strangers wrote (announced names, source names), made safe and
// measured for a terminal: no control character reaches it, and its width is
// counted in the columns the terminal gives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorl {

// Length (1 to 4) of the valid UTF-8 sequence at the start of `text`, its
// code point in `code`; 0 when `text` is empty or starts with no valid
// sequence (a continuation byte, a cut sequence, an overlong form, a
// surrogate, a code point beyond U+10FFFF, a byte 0xF8 or above).
[[nodiscard]] std::size_t Utf8Sequence(std::string_view text, char32_t& code);

// How much of a stranger's text is replaced before it is shown.
enum class Unsafe {
  kControls,    // controls (0x01-0x1F, 0x7F), C1 controls (U+0080-U+009F)
                // and lone bytes 0x80-0x9F outside valid UTF-8
  kAllButUtf8,  // the same, and every other byte of invalid UTF-8 too
};

// Calls `piece(std::string_view)` with `text` as it may be shown: runs of
// bytes unchanged, and "?" for each replaced byte or C1 control.
template <typename Piece>
void ForEachShownPiece(std::string_view text, Unsafe unsafe, Piece&& piece) {
  std::size_t kept = 0;  // start of the run not yet passed on
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool replaced;
    if (byte < 0x80) {
      replaced = byte < 0x20 || byte == 0x7F;
    } else {
      char32_t code = 0;
      const std::size_t sequence = Utf8Sequence(text.substr(at), code);
      if (sequence == 0) {
        replaced = unsafe == Unsafe::kAllButUtf8 || byte <= 0x9F;
      } else {
        length = sequence;
        replaced = code <= 0x9F;
      }
    }
    if (replaced) {
      if (at > kept) piece(text.substr(kept, at - kept));
      piece(std::string_view("?", 1));
      kept = at + length;
    }
    at += length;
  }
  if (kept < text.size()) piece(text.substr(kept));
}

// `text` as ForEachShownPiece shows it, in one string.
[[nodiscard]] std::string ShownText(std::string_view text, Unsafe unsafe);

// Columns a terminal gives the character `code`: 2 for East Asian wide and
// fullwidth characters, 1 for any other (combining marks too: counting them
// wider than they are can make a line shorter, never make it wrap).
[[nodiscard]] int CharacterColumns(char32_t code);

// Columns of `text` at a terminal: each valid UTF-8 sequence its character's
// columns, each other byte one (as the "?" it is shown as). Meant for text
// whose controls ForEachShownPiece has replaced.
[[nodiscard]] std::size_t TerminalColumns(std::string_view text);

// Bytes of the longest start of `text` that takes at most `columns` columns
// (TerminalColumns), never splitting a UTF-8 sequence.
[[nodiscard]] std::size_t BytesInColumns(std::string_view text, std::size_t columns);

}  // namespace vorl
