// Formatting one message of the program as printf does, while keeping what
// the message says: the values of its fields, taken from the arguments
// (article text cannot forge them, as it can forge printed text), and its
// format, the program's own constant. Names in `%s` fields can be shown as a
// terminal may show them (ForEachShownPiece).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace vorl {

// One conversion of a message and the argument it printed.
struct MessageField {
  enum class Kind { kInteger, kText, kOther };
  Kind kind = Kind::kOther;
  long long integer = 0;  // kInteger: the value (an unsigned one as converted)
  std::string_view text;  // kText: the bytes printed from the argument
};

// A message as formatted: its format and its first kMaxFields fields, in order.
struct MessageFields {
  static constexpr int kMaxFields = 8;
  const char* format = "";
  MessageField fields[kMaxFields];
  int count = 0;  // fields held (a message with more keeps the first)
  // The bytes of the whole message as printf would print them, where the
  // printer kept a copy for its watcher (PrintWatcher::KeepsText); empty
  // otherwise.
  std::string_view text;

  // The field at `index` when it is of `kind`, nullptr otherwise.
  [[nodiscard]] const MessageField* Field(int index, MessageField::Kind kind) const;
  // True when the format is exactly `format`.
  [[nodiscard]] bool Is(std::string_view format) const;
  // True when the format ends with `end`.
  [[nodiscard]] bool EndsWith(std::string_view end) const;
};

// Where the bytes of a formatted message go.
class MessageSink {
 public:
  virtual void Write(const char* bytes, std::size_t length) = 0;

 protected:
  ~MessageSink() = default;
};

// Formats `format` with `arguments` into `sink`, byte for byte as vprintf
// would, and sets `fields`. With `showForTerminal` each `%s` field is written
// as ForEachShownPiece shows it (Unsafe::kControls), and the format's own
// bytes unchanged. Takes no memory and throws nothing. `format` is a format
// the compiler has checked (gnu::format); `%n` and wide strings are not used
// by the program and write nothing.
void FormatMessage(MessageSink& sink, MessageFields& fields, bool showForTerminal,
                   const char* format, va_list arguments);

}  // namespace vorl
