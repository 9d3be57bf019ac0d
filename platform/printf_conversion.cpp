// Each conversion is handed with its argument to snprintf, so numbers come
// out exactly as the C library prints them.
#include "platform/printf_conversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <type_traits>

namespace vorl {
namespace {

// Writes one conversion with the values of its stars and `value`.
class ConversionWriter {
 public:
  ConversionWriter(MessageSink& sink, const Conversion& conversion)
      : sink_(sink), conversion_(conversion) {}

  // Formats into the stack buffer first and goes to the heap when the text turns out longer.
  // `value` is a copy already taken from the argument list, so it can be formatted twice.
  template <typename T>
  void Write(T value) {
    char local[512];
    const int length = Format(local, sizeof local, value);
    // snprintf failed: nothing is written, though the argument has been consumed.
    if (length < 0) return;
    const auto size = static_cast<std::size_t>(length);
    // The length leaves out the terminating NUL, so 511 characters still fit in `local`, while 512
    // need a heap buffer of 513 bytes.
    if (size < sizeof local) {
      sink_.Write(local, size);
      return;
    }
    // Wider than any message of the program asks for; taken only then.
    char* wide = static_cast<char*>(std::malloc(size + 1));
    if (wide == nullptr) {
      // Without memory the text is cut to the 511 characters that the first call left in `local`.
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
    const char* format = conversion_.text;
    const int* star = conversion_.star;
    // The star values go before `value`, in the order in which printf expects width and precision.
    switch (conversion_.stars) {
      case 0:
        return std::snprintf(out, size, format, value);
      case 1:
        return std::snprintf(out, size, format, star[0], value);
      default:
        return std::snprintf(out, size, format, star[0], star[1], value);
    }
  }
#pragma GCC diagnostic pop

  // Both are references, so the sink and the conversion must outlive the writer.
  MessageSink& sink_;
  const Conversion& conversion_;
};

// Each case reads the exact type that the length names, since va_arg with another type is
// undefined, and hands the same type to snprintf to match the format's modifier. `value` keeps the
// number widened for the returned field.
MessageField WriteSigned(ConversionWriter& writer, ConversionLength length, va_list* arguments) {
  long long value;
  switch (length) {
    case ConversionLength::kLong:
      value = va_arg(*arguments, long);
      writer.Write(static_cast<long>(value));
      break;
    case ConversionLength::kLongLong:
      value = va_arg(*arguments, long long);
      writer.Write(value);
      break;
    case ConversionLength::kMax:
      value = static_cast<long long>(va_arg(*arguments, std::intmax_t));
      writer.Write(static_cast<std::intmax_t>(value));
      break;
    case ConversionLength::kSize:
      value = va_arg(*arguments, std::make_signed_t<std::size_t>);
      writer.Write(static_cast<std::make_signed_t<std::size_t>>(value));
      break;
    case ConversionLength::kDifference:
      value = va_arg(*arguments, std::ptrdiff_t);
      writer.Write(static_cast<std::ptrdiff_t>(value));
      break;
    // char and short arrive promoted to int, so int is the type to read for them too.
    default:
      value = va_arg(*arguments, int);
      writer.Write(static_cast<int>(value));
      break;
  }
  MessageField field;
  field.kind = MessageField::Kind::kInteger;
  field.integer = value;
  return field;
}

// Works as WriteSigned does, with the unsigned types.
MessageField WriteUnsigned(ConversionWriter& writer, ConversionLength length, va_list* arguments) {
  unsigned long long value;
  switch (length) {
    case ConversionLength::kLong:
      value = va_arg(*arguments, unsigned long);
      writer.Write(static_cast<unsigned long>(value));
      break;
    case ConversionLength::kLongLong:
      value = va_arg(*arguments, unsigned long long);
      writer.Write(value);
      break;
    case ConversionLength::kMax:
      value = va_arg(*arguments, std::uintmax_t);
      writer.Write(static_cast<std::uintmax_t>(value));
      break;
    case ConversionLength::kSize:
      value = va_arg(*arguments, std::size_t);
      writer.Write(static_cast<std::size_t>(value));
      break;
    case ConversionLength::kDifference:
      // Read as the signed type; a negative difference wraps in `value` and comes back negative in
      // the field.
      value = static_cast<unsigned long long>(va_arg(*arguments, std::ptrdiff_t));
      writer.Write(static_cast<std::ptrdiff_t>(value));
      break;
    default:
      value = va_arg(*arguments, unsigned int);
      writer.Write(static_cast<unsigned int>(value));
      break;
  }
  MessageField field;
  field.kind = MessageField::Kind::kInteger;
  // A value above the long long range turns negative here: the largest unsigned long long becomes
  // -1. The text already written is not affected.
  field.integer = static_cast<long long>(value);
  return field;
}

}  // namespace

// The list comes by pointer so that the caller's own list moves past the argument taken here. Star
// values must have been taken before, as they precede the value. An integer conversion also
// returns its number; the cases that leave the switch return a default field.
MessageField WriteConversion(MessageSink& sink, const Conversion& conversion, va_list* arguments) {
  ConversionWriter writer(sink, conversion);
  const ConversionLength length = conversion.length;
  switch (conversion.character) {
    case 'd':
    case 'i':
      return WriteSigned(writer, length, arguments);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return WriteUnsigned(writer, length, arguments);
    case 's':
      writer.Write(va_arg(*arguments, const wchar_t*));
      break;
    case 'c':
      if (length == ConversionLength::kLong) {
        // wint_t arrives promoted where it is narrower than int (Windows).
        using PromotedWideCharacter = decltype(+std::wint_t{});
        writer.Write(static_cast<std::wint_t>(va_arg(*arguments, PromotedWideCharacter)));
      } else {
        writer.Write(va_arg(*arguments, int));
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
      // A float arrives promoted to double, so long double is the one case that needs another
      // type.
      if (length == ConversionLength::kLongDouble) {
        writer.Write(va_arg(*arguments, long double));
      } else {
        writer.Write(va_arg(*arguments, double));
      }
      break;
    case 'p':
      writer.Write(va_arg(*arguments, void*));
      break;
    // The pointer is taken to keep later arguments in step, but nothing is stored through it or
    // written to the sink.
    case 'n':
      (void)va_arg(*arguments, void*);
      break;
    default:
      // An unknown character takes no argument: its text goes out unchanged.
      sink.Write(conversion.text, conversion.size);
      break;
  }
  return MessageField();
}

}  // namespace vorl
