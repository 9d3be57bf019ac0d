// One printf conversion of a message, cut out of its format, and the writing
// of its argument as the C library prints it.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/message_format.h"

namespace vorl {

// The length modifier of a conversion: none, hh, h, l, ll, j, z, t or L.
enum class ConversionLength {
  kNone,
  kChar,
  kShort,
  kLong,
  kLongLong,
  kMax,
  kSize,
  kDifference,
  kLongDouble
};

// One conversion of a format, from its `%` to its conversion character.
struct Conversion {
  static constexpr std::size_t kCapacity = 48;  // no conversion of the program comes near
  char text[kCapacity];                         // the conversion as a format of its own, with NUL
  std::size_t size = 0;                         // bytes of `text` before the NUL
  char character = '\0';                        // 'd', 'x', 'f', 'c', 'p', 's' (with `l`), ...
  ConversionLength length = ConversionLength::kNone;
  int stars = 0;         // `*` for width or precision, 0 to 2 of them
  int star[2] = {0, 0};  // their values, already taken from the arguments
};

// Takes the argument of `conversion` from `*arguments` and writes it into
// `sink` as snprintf formats it (a conversion the program does not use, such
// as `%n`, takes its argument and writes nothing; an unknown one is written
// as it stands). Every conversion but a narrow `%s`, which the caller writes
// itself. Returns the field: kInteger with the value for d, i, u, o, x and X,
// kOther for the rest. Takes memory only for output wider than 511 bytes,
// which no message of the program asks for.
[[nodiscard]] MessageField WriteConversion(MessageSink& sink, const Conversion& conversion,
                                           va_list* arguments);

}  // namespace vorl
