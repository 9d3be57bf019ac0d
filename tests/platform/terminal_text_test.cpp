#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorl {
namespace {

TEST(TerminalText, Utf8SequencesAreValidatedWhole) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t code;
  };
  const Case cases[] = {
      {"a", 1, U'a'},
      {"\xc3\xa4", 2, 0xE4},
      {"\xc2\x9b", 2, 0x9B},
      {"\xe4\xb8\x80", 3, 0x4E00},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xc3", 0, 0},              // cut
      {"\xe4\xb8", 0, 0},          // cut
      {"\xc0\xaf", 0, 0},          // overlong
      {"\xe0\x80\xaf", 0, 0},      // overlong
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xff", 0, 0},
      {"\xc3\x28", 0, 0},  // the second byte continues nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    char32_t code = 0;
    EXPECT_EQ(Utf8Sequence(c.bytes, code), c.length);
    if (c.length != 0) {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST(TerminalText, ControlsAndC1ControlsShowAsQuestionMarks) {
  struct Case {
    std::string text;
    std::string controls;    // Unsafe::kControls
    std::string allButUtf8;  // Unsafe::kAllButUtf8
  };
  const Case cases[] = {
      {"plain name.bin", "plain name.bin", "plain name.bin"},
      {"\x1b]0;title\x07.bin", "?]0;title?.bin", "?]0;title?.bin"},
      {"\x1b[2J\r\n\t\x7f", "?[2J????", "?[2J????"},
      // U+009B (CSI) and U+009D (OSC) in UTF-8: one "?" for the character.
      {"a\xc2\x9b"
       "2J\xc2\x9d",
       "a?2J?", "a?2J?"},
      // Lone bytes 0x80-0x9F outside UTF-8; other invalid bytes stay unless asked.
      {"\x9b"
       "2J\x80\xff\xa0\xc3",
       "?2J?\xff\xa0\xc3", "?2J????"},
      // Valid UTF-8 beyond the controls is kept whole.
      {"\xc2\xa0\xc3\xa4\xe4\xb8\x80", "\xc2\xa0\xc3\xa4\xe4\xb8\x80",
       "\xc2\xa0\xc3\xa4\xe4\xb8\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(ShownText(c.text, Unsafe::kControls), c.controls);
    EXPECT_EQ(ShownText(c.text, Unsafe::kAllButUtf8), c.allButUtf8);
  }
}

TEST(TerminalText, ColumnsCountWideCharactersTwiceAndInvalidBytesOnce) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xc3\xa4\xc3\xa4", 2},          // Latin, two bytes each
      {"\xe4\xb8\x80\xe4\xb8\x80", 4},  // CJK
      {"\xea\xb0\x80", 2},              // Hangul
      {"\xef\xbc\xa1", 2},              // fullwidth A
      {"\xf0\x9f\x98\x80", 2},          // an emoji
      {"\xf0\xa0\x80\x80", 2},          // CJK extension B
      {"\xe2\x82\xac", 1},              // the euro sign
      {"\xff\xfe\xe4\xb8", 4},          // invalid: a column a byte
      {"a\xcc\x81", 2},                 // a combining mark, counted wide enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TerminalColumns(c.text), c.columns);
  }
}

TEST(TerminalText, TextIsCutAtAWidthBetweenCharacters) {
  const std::string text =
      "a\xe4\xb8\x80"
      "b\xc3\xa4\xff"
      "c";  // columns 1 2 1 1 1 1
  struct Case {
    std::size_t columns;
    std::size_t bytes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 4}, {4, 5}, {5, 7}, {6, 8}, {7, 9}, {99, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(BytesInColumns(text, c.columns), c.bytes);
    EXPECT_LE(TerminalColumns(text.substr(0, c.bytes)), c.columns);
  }
}

}  // namespace
}  // namespace vorl
