// A printf of our own for messages, conversion by conversion: each one is cut
// out of the format (flags, width, precision, length and all) and handed with
// its argument to snprintf, so numbers come out exactly as the C library
// prints them; only `%s` is written here, so that its bytes can be shown
// safely at a terminal and its value kept.
#include "platform/message_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "platform/terminal_text.h"

namespace vorl {
namespace {

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kDifference, kLongDouble };

// Writes one conversion, `format` (a NUL-terminated copy of it), with the
// values of its stars (`stars` of them, in `star`) and `value`.
class ConversionWriter {
 public:
  ConversionWriter(MessageSink& sink, const char* format, int stars, const int* star)
      : sink_(sink), format_(format), stars_(stars), star_(star) {}

  template <typename T>
  void Write(T value) {
    char local[512];
    const int length = Format(local, sizeof local, value);
    if (length < 0) return;
    const auto size = static_cast<std::size_t>(length);
    if (size < sizeof local) {
      sink_.Write(local, size);
      return;
    }
    // Wider than any message of the program asks for; taken only then.
    char* wide = static_cast<char*>(std::malloc(size + 1));
    if (wide == nullptr) {
      sink_.Write(local, sizeof local - 1);
      return;
    }
    Format(wide, size + 1, value);
    sink_.Write(wide, size);
    std::free(wide);
  }

 private:
  // The conversion is cut from a format that the compiler has checked against the
  // very arguments passed here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  template <typename T>
  int Format(char* out, std::size_t size, T value) const {
    switch (stars_) {
      case 0:
        return std::snprintf(out, size, format_, value);
      case 1:
        return std::snprintf(out, size, format_, star_[0], value);
      default:
        return std::snprintf(out, size, format_, star_[0], star_[1], value);
    }
  }
#pragma GCC diagnostic pop

  MessageSink& sink_;
  const char* format_;
  int stars_;
  const int* star_;
};

void WriteBlanks(MessageSink& sink, std::size_t count) {
  static constexpr char kBlanks[] = "                                ";
  while (count > 0) {
    const std::size_t taken = count < sizeof kBlanks - 1 ? count : sizeof kBlanks - 1;
    sink.Write(kBlanks, taken);
    count -= taken;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Number(const char*& at) {
  int value = 0;
  while (IsDigit(*at)) {
    if (value < 100000) value = value * 10 + (*at - '0');
    ++at;
  }
  return value;
}

}  // namespace

const MessageField* MessageFields::Field(int index, MessageField::Kind kind) const {
  if (index < 0 || index >= count || fields[index].kind != kind) return nullptr;
  return &fields[index];
}

bool MessageFields::Is(std::string_view wanted) const { return std::string_view(format) == wanted; }

bool MessageFields::EndsWith(std::string_view end) const {
  const std::string_view whole(format);
  return whole.size() >= end.size() && whole.substr(whole.size() - end.size()) == end;
}

void FormatMessage(MessageSink& sink, MessageFields& fields, bool showForTerminal,
                   const char* format, va_list arguments) {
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
    bool leftAligned = false;
    while (*s != '\0' && std::strchr("-+ #0'", *s) != nullptr) leftAligned |= *s++ == '-';
    int star[2] = {0, 0};
    int stars = 0;
    int width = 0;
    if (*s == '*') {
      width = star[stars++] = va_arg(arguments, int);
      if (width < 0) {
        leftAligned = true;
        width = -width;
      }
      ++s;
    } else {
      width = Number(s);
    }
    int precision = -1;
    if (*s == '.') {
      ++s;
      if (*s == '*') {
        precision = star[stars++] = va_arg(arguments, int);
        ++s;
      } else {
        precision = Number(s);
      }
    }
    Length length = Length::kNone;
    if (s[0] == 'h' && s[1] == 'h') {
      length = Length::kChar;
      s += 2;
    } else if (s[0] == 'l' && s[1] == 'l') {
      length = Length::kLongLong;
      s += 2;
    } else if (*s == 'h' || *s == 'l' || *s == 'j' || *s == 'z' || *s == 't' || *s == 'L') {
      length = *s == 'h'   ? Length::kShort
               : *s == 'l' ? Length::kLong
               : *s == 'j' ? Length::kMax
               : *s == 'z' ? Length::kSize
               : *s == 't' ? Length::kDifference
                           : Length::kLongDouble;
      ++s;
    }
    const char conversion = *s;
    if (conversion == '\0') {
      sink.Write(percent, static_cast<std::size_t>(s - percent));
      return;
    }
    at = s + 1;
    char cut[48];
    const auto conversionLength = static_cast<std::size_t>(at - percent);
    if (conversionLength >= sizeof cut) return;  // no format of the program comes near
    std::memcpy(cut, percent, conversionLength);
    cut[conversionLength] = '\0';
    ConversionWriter writer(sink, cut, stars, star);
    MessageField field;
    switch (conversion) {
      case 's': {
        if (length == Length::kLong) {
          writer.Write(va_arg(arguments, const wchar_t*));
          break;
        }
        const char* text = va_arg(arguments, const char*);
        if (text == nullptr) text = "(null)";
        const std::size_t size =
            precision >= 0 ? strnlen(text, static_cast<std::size_t>(precision)) : std::strlen(text);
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
        field.text = std::string_view(text, size);
        break;
      }
      case 'd':
      case 'i': {
        long long value;
        switch (length) {
          case Length::kLong:
            value = va_arg(arguments, long);
            break;
          case Length::kLongLong:
            value = va_arg(arguments, long long);
            break;
          case Length::kMax:
            value = static_cast<long long>(va_arg(arguments, std::intmax_t));
            break;
          case Length::kSize:
            value = va_arg(arguments, std::make_signed_t<std::size_t>);
            break;
          case Length::kDifference:
            value = va_arg(arguments, std::ptrdiff_t);
            break;
          default:
            value = va_arg(arguments, int);
            break;
        }
        switch (length) {
          case Length::kLong:
            writer.Write(static_cast<long>(value));
            break;
          case Length::kLongLong:
            writer.Write(value);
            break;
          case Length::kMax:
            writer.Write(static_cast<std::intmax_t>(value));
            break;
          case Length::kSize:
            writer.Write(static_cast<std::make_signed_t<std::size_t>>(value));
            break;
          case Length::kDifference:
            writer.Write(static_cast<std::ptrdiff_t>(value));
            break;
          default:
            writer.Write(static_cast<int>(value));
            break;
        }
        field.kind = MessageField::Kind::kInteger;
        field.integer = value;
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long value;
        switch (length) {
          case Length::kLong:
            value = va_arg(arguments, unsigned long);
            writer.Write(static_cast<unsigned long>(value));
            break;
          case Length::kLongLong:
            value = va_arg(arguments, unsigned long long);
            writer.Write(value);
            break;
          case Length::kMax:
            value = va_arg(arguments, std::uintmax_t);
            writer.Write(static_cast<std::uintmax_t>(value));
            break;
          case Length::kSize:
            value = va_arg(arguments, std::size_t);
            writer.Write(static_cast<std::size_t>(value));
            break;
          case Length::kDifference:
            value = static_cast<unsigned long long>(va_arg(arguments, std::ptrdiff_t));
            writer.Write(static_cast<std::ptrdiff_t>(value));
            break;
          default:
            value = va_arg(arguments, unsigned int);
            writer.Write(static_cast<unsigned int>(value));
            break;
        }
        field.kind = MessageField::Kind::kInteger;
        field.integer = static_cast<long long>(value);
        break;
      }
      case 'c':
        if (length == Length::kLong) {
          // wint_t arrives promoted where it is narrower than int (Windows).
          using PromotedWideCharacter = decltype(+std::wint_t{});
          writer.Write(static_cast<std::wint_t>(va_arg(arguments, PromotedWideCharacter)));
        } else {
          writer.Write(va_arg(arguments, int));
        }
        break;
      case 'a':
      case 'A':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        if (length == Length::kLongDouble) {
          writer.Write(va_arg(arguments, long double));
        } else {
          writer.Write(va_arg(arguments, double));
        }
        break;
      case 'p':
        writer.Write(va_arg(arguments, void*));
        break;
      case 'n':
        (void)va_arg(arguments, void*);
        break;
      default:
        sink.Write(cut, conversionLength);
        break;
    }
    keep(field);
  }
}

}  // namespace vorl
