/*
 * Compares FormatMessage with the C library's vsnprintf and checks the argument fields it records
 * beside the text. Format runs both formatters on the same arguments and hands back both texts
 * with the fields.
 */
#include "platform/message_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace vorl {
namespace {

class Text final : public MessageSink {
 public:
  // Appends, so the text comes out whole however many writes it arrives in.
  void Write(const char* bytes, std::size_t length) override { text.append(bytes, length); }
  std::string text;
};

struct Formatted {
  std::string ours;
  std::string library;  // vsnprintf's
  MessageFields fields;
};

// The attribute has the compiler check the arguments from the third on against the format.
[[gnu::format(printf, 2, 3)]] Formatted Format(bool showForTerminal, const char* format, ...) {
  Formatted result;
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // Copied before FormatMessage uses the list, since a va_list that was read through cannot be
  // read again.
  va_copy(again, arguments);
  Text sink;
  FormatMessage(sink, result.fields, showForTerminal, format, arguments);
  result.ours = sink.text;
  // vsnprintf cuts its text to 1023 bytes here, so a longer case would differ for that reason
  // alone.
  char library[1024];
  std::vsnprintf(library, sizeof library, format, again);
  result.library = library;
  va_end(again);
  va_end(arguments);
  return result;
}

TEST(MessageFormat, FormatsAsTheCLibraryDoes) {
  // The negative width -4 given for "%*d" means left-adjusted, so 9 prints as "9" and three
  // spaces. How a null %p prints is up to the library, which is why no literal is expected.
  const Formatted cases[] = {
      Format(false, "plain\r\n"),
      Format(false, "100%% (%s)\r\n", "a.bin"),
      Format(false, "Part#%3d: %s --> %s\r\n", 7, "a.txt", "b.bin"),
      Format(false, "[%d] [%i] [%-5d] [%05d] [%+d] [% d]", -12, 34, 5, -6, 7, 8),
      Format(false, "%lld %llu %ld %lu", LLONG_MIN, ULLONG_MAX, LONG_MIN, 9ul),
      Format(false, "$%08x $%08X %o %#x %hd %u", 0xdeadbeefu, 0x1234u, 8u, 255u,
             static_cast<short>(-7), 4000000000u),
      Format(false, "(%.*s%.*s) (%.3s) (%8s) (%-8s|) (%*d)", 2, "abcdef", 3, "xyzw", "hello", "r",
             "l", -4, 9),
      Format(false, "%c%c %.1f MB %e %g %p", 'o', 'k', 2.55, 1e10, 0.5,
             static_cast<void*>(nullptr)),
  };
  for (const Formatted& c : cases) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(c.ours, c.library);
  }
}

TEST(MessageFormat, FieldsHoldTheArgumentsNotThePrintedText) {
  // The name imitates the end of the message: a search of the printed text for "[reason:" would
  // find 28 before the real 2.
  const Formatted message =
      Format(false, "Cannot open sourcefile (%s) [reason:%d]\r\n", "x) [reason:28", 2);
  EXPECT_STREQ(message.fields.format, "Cannot open sourcefile (%s) [reason:%d]\r\n");
  ASSERT_EQ(message.fields.count, 2);
  const MessageField* name = message.fields.Field(0, MessageField::Kind::kText);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, "x) [reason:28");
  const MessageField* number = message.fields.Field(1, MessageField::Kind::kInteger);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->integer, 2);
  EXPECT_EQ(message.fields.Field(1, MessageField::Kind::kText), nullptr);
  // Null is returned for an index past the last field as well as for the wrong kind.
  EXPECT_EQ(message.fields.Field(2, MessageField::Kind::kInteger), nullptr);
  EXPECT_TRUE(message.fields.EndsWith("[reason:%d]\r\n"));
  // A precision keeps the bytes printed.
  const Formatted cut = Format(false, "(%.*s)", 3, "abcdef");
  // The 3 taken by "*" does not become a field of its own.
  ASSERT_EQ(cut.fields.count, 1);
  EXPECT_EQ(cut.fields.fields[0].text, "abc");
}

TEST(MessageFormat, AtATerminalOnlyTheBytesOfNamesAreShownSafely) {
  const Formatted message = Format(true, "Decoded:  %s --> %s\r\n", "\x1b]0;owned\x07.txt",
                                   "\x1b[2J\xc2\x9b"
                                   "2J.bin");
  // The bytes c2 9b are one control character in UTF-8, U+009B, and become a single "?". The \r\n
  // comes from the format and stays.
  EXPECT_EQ(message.ours, "Decoded:  ?]0;owned?.txt --> ?[2J?2J.bin\r\n");
  // The fields keep the names as they are.
  EXPECT_EQ(message.fields.fields[0].text, "\x1b]0;owned\x07.txt");
  // Padding is counted as printf counts it, on the name's own bytes.
  EXPECT_EQ(Format(true, "(%4s)", "\t").ours, "(   ?)");
}

}  // namespace
}  // namespace vorl
