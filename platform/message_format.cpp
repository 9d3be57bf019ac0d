// A printf of our own for messages, conversion by conversion: each one is cut
// out of the format (flags, width, precision, length and all) and handed with
// its argument to snprintf (WriteConversion), so numbers come out exactly as
// the C library prints them; only `%s` is written here, so that its bytes can
// be shown safely at a terminal and its value kept.
#include "platform/message_format.h"

#include <cstddef>
#include <cstring>

#include "platform/printf_conversion.h"
#include "platform/terminal_text.h"

namespace vorl {
namespace {

// Goes out in pieces cut from one constant array, so padding of any width needs no memory; a count
// of 0 writes nothing.
void WriteBlanks(MessageSink& sink, std::size_t count) {
  static constexpr char kBlanks[] = "                                ";
  while (count > 0) {
    const std::size_t taken = count < sizeof kBlanks - 1 ? count : sizeof kBlanks - 1;
    sink.Write(kBlanks, taken);
    count -= taken;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leaves `at` on the first character that is not a digit. Without digits the result is 0, so "%.s"
// has precision 0. The value stops growing once it reaches 100000 while the remaining digits are
// still passed over: "1234567" gives 123456, and no int overflows.
int Number(const char*& at) {
  int value = 0;
  while (IsDigit(*at)) {
    if (value < 100000) value = value * 10 + (*at - '0');
    ++at;
  }
  return value;
}

}  // namespace

// The check against `count` matters when the object is used again: FormatFrom resets only the
// count, so later entries may still hold an earlier message's values.
const MessageField* MessageFields::Field(int index, MessageField::Kind kind) const {
  if (index < 0 || index >= count || fields[index].kind != kind) return nullptr;
  return &fields[index];
}

bool MessageFields::Is(std::string_view wanted) const { return std::string_view(format) == wanted; }

bool MessageFields::EndsWith(std::string_view end) const {
  const std::string_view whole(format);
  // The sizes are compared first because the subtraction would wrap for an `end` longer than the
  // format, and substr would then throw.
  return whole.size() >= end.size() && whole.substr(whole.size() - end.size()) == end;
}

namespace {

void FormatFrom(MessageSink& sink, MessageFields& fields, bool showForTerminal, const char* format,
                va_list* arguments) {
  // Only the pointer is kept, so the format must outlive `fields`.
  fields.format = format;
  fields.count = 0;
  const auto keep = [&fields](const MessageField& field) {
    if (fields.count < MessageFields::kMaxFields) fields.fields[fields.count++] = field;
  };
  const char* at = format;
  while (*at != '\0') {
    const char* percent = std::strchr(at, '%');
    if (percent == nullptr) {
      sink.Write(at, std::strlen(at));
      return;
    }
    if (percent > at) sink.Write(at, static_cast<std::size_t>(percent - at));
    const char* s = percent + 1;
    if (*s == '%') {
      sink.Write("%", 1);
      at = s + 1;
      continue;
    }
    Conversion conversion;
    // The test for the end comes before strchr, which also finds the terminating NUL and would let
    // the loop run past the format.
    bool leftAligned = false;
    while (*s != '\0' && std::strchr("-+ #0'", *s) != nullptr) leftAligned |= *s++ == '-';
    int width = 0;
    if (*s == '*') {
      // Arguments are taken in printf's order: width, precision, then value. A negative width
      // means left alignment: -8 with "abc" writes the text and then five blanks.
      width = conversion.star[conversion.stars++] = va_arg(*arguments, int);
      if (width < 0) {
        leftAligned = true;
        width = -width;
      }
      ++s;
    } else {
      width = Number(s);
    }
    // Any negative value means no precision, including one given through `*`.
    int precision = -1;
    if (*s == '.') {
      ++s;
      if (*s == '*') {
        precision = conversion.star[conversion.stars++] = va_arg(*arguments, int);
        ++s;
      } else {
        precision = Number(s);
      }
    }
    ConversionLength& length = conversion.length;
    // The doubled letters are tried first; otherwise the second 'h' of "%hhd" would be taken for
    // the conversion character.
    if (s[0] == 'h' && s[1] == 'h') {
      length = ConversionLength::kChar;
      s += 2;
    } else if (s[0] == 'l' && s[1] == 'l') {
      length = ConversionLength::kLongLong;
      s += 2;
    } else if (*s == 'h' || *s == 'l' || *s == 'j' || *s == 'z' || *s == 't' || *s == 'L') {
      length = *s == 'h'   ? ConversionLength::kShort
               : *s == 'l' ? ConversionLength::kLong
               : *s == 'j' ? ConversionLength::kMax
               : *s == 'z' ? ConversionLength::kSize
               : *s == 't' ? ConversionLength::kDifference
                           : ConversionLength::kLongDouble;
      ++s;
    }
    conversion.character = *s;
    // A format that ends inside a conversion has that part written as it stands.
    if (conversion.character == '\0') {
      sink.Write(percent, static_cast<std::size_t>(s - percent));
      return;
    }
    at = s + 1;
    conversion.size = static_cast<std::size_t>(at - percent);
    if (conversion.size >= Conversion::kCapacity) return;  // no format of the program comes near
    std::memcpy(conversion.text, percent, conversion.size);
    conversion.text[conversion.size] = '\0';
    MessageField field;
    // `%ls` has a wide string as its argument, which must not be read as a const char*.
    if (conversion.character != 's' || length == ConversionLength::kLong) {
      field = WriteConversion(sink, conversion, arguments);
    } else {
      const char* text = va_arg(*arguments, const char*);
      if (text == nullptr) text = "(null)";
      // With a precision, strnlen looks at no more than that many bytes, so the argument needs no
      // terminating NUL within them.
      const std::size_t size =
          precision >= 0 ? strnlen(text, static_cast<std::size_t>(precision)) : std::strlen(text);
      // Compared before subtracting, since the sizes are unsigned. "%-8.3s" with "abcdef" has size
      // 3 and padding 5.
      const std::size_t padding =
          static_cast<std::size_t>(width) > size ? static_cast<std::size_t>(width) - size : 0;
      if (!leftAligned) WriteBlanks(sink, padding);
      if (showForTerminal) {
        ForEachShownPiece(
            std::string_view(text, size), Unsafe::kControls,
            [&sink](std::string_view piece) { sink.Write(piece.data(), piece.size()); });
      } else {
        sink.Write(text, size);
      }
      if (leftAligned) WriteBlanks(sink, padding);
      field.kind = MessageField::Kind::kText;
      // The field views the argument's own bytes, not their shown form, and is valid only as long
      // as they are.
      field.text = std::string_view(text, size);
    }
    keep(field);
  }
}

}  // namespace

void FormatMessage(MessageSink& sink, MessageFields& fields, bool showForTerminal,
                   const char* format, va_list arguments) {
  // A copy that the conversions can share: a va_list parameter itself cannot
  // be passed on by its address on every system.
  va_list shared;
  va_copy(shared, arguments);
  // Every early return in FormatFrom comes back here, so va_end always matches the va_copy.
  FormatFrom(sink, fields, showForTerminal, format, &shared);
  va_end(shared);
}

}  // namespace vorl
