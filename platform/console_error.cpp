// Standard error: the one routine that writes there, the messages and text
// that go there, and the status line drawn in place on its terminal.
//
// A status line is erased before anything else goes to standard error, and
// before a message goes to standard output on a terminal (console.cpp), so
// that no message starts behind it. Nothing here takes memory, since the
// line is erased from inside Print and from a signal handler.
#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstring>

#include "platform/console.h"
#include "platform/os.h"
#include "platform/terminal_text.h"

namespace vorl {
namespace {

// Columns the status line covers now, its blanks included.
std::size_t drawnColumns = 0;
// The same, for a signal handler: never fewer than are on the terminal.
volatile std::sig_atomic_t shownColumns = 0;
bool erasedOnInterrupt = false;

// Every byte to standard error goes out here, at once: nothing is buffered
// behind the program's back. Async-signal-safe on POSIX.
int WriteError(const char* bytes, std::size_t length) { return WriteAllToError(bytes, length); }

// Bytes for standard error, gathered without taking memory and written in as
// few calls as the buffer allows.
class ErrorBytes final : public MessageSink {
 public:
  void Write(const char* bytes, std::size_t length) override {
    while (length > 0) {
      if (used_ == sizeof buffer_) Flush();
      const std::size_t taken = std::min(length, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, bytes, taken);
      used_ += taken;
      bytes += taken;
      length -= taken;
    }
  }
  void Add(std::string_view text) { Write(text.data(), text.size()); }
  void AddBlanks(std::size_t count) {
    static constexpr char kBlanks[] =
        "                                                                ";
    while (count > 0) {
      const std::size_t taken = std::min(count, sizeof kBlanks - 1);
      Write(kBlanks, taken);
      count -= taken;
    }
  }
  // Writes what is gathered; a failure to write is ignored here, since
  // nothing depends on the terminal.
  void Flush() {
    (void)WriteError(buffer_, used_);
    used_ = 0;
  }

 private:
  char buffer_[512];
  std::size_t used_ = 0;
};

// Columns the line may take at a terminal `columns` wide: a line that fills
// the last column makes some terminals move to the next row.
std::size_t Usable(int columns) { return columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0; }

// Overwrites the first `columns` columns of the row with blanks and leaves
// the cursor at its start. Async-signal-safe.
void WriteBlankRow(std::size_t columns) {
  ErrorBytes bytes;
  bytes.Add("\r");
  bytes.AddBlanks(columns);
  bytes.Add("\r");
  bytes.Flush();
}

// Called from the signal handler (or the console control thread) of a signal
// that ends the process: async-signal-safe.
void EraseOnInterrupt() {
  const std::sig_atomic_t columns = shownColumns;
  if (columns > 0) WriteBlankRow(static_cast<std::size_t>(columns));
}

}  // namespace

void PrintToError(const char* format, ...) {
  EraseStatusLine();
  ErrorBytes bytes;
  MessageFields fields;
  va_list arguments;
  va_start(arguments, format);
  FormatMessage(bytes, fields, false, format, arguments);
  va_end(arguments);
  bytes.Flush();
}

int WriteToError(std::string_view text) {
  EraseStatusLine();
  return WriteError(text.data(), text.size());
}

void DrawStatusLine(std::string_view text) {
  if (!erasedOnInterrupt) {
    erasedOnInterrupt = true;
    CallOnInterrupt(EraseOnInterrupt);
  }
  const std::size_t width = Usable(ErrorTerminalColumns());
  text = text.substr(0, BytesInColumns(text, width));
  const std::size_t drawn = TerminalColumns(text);
  // What was drawn beyond the terminal's width now is cut off or wrapped
  // already: blanks there would wrap onto the next row.
  const std::size_t covered = std::min(drawnColumns, width);
  // Counted before the bytes go out, so that an interrupt never erases less.
  shownColumns = static_cast<std::sig_atomic_t>(std::max({drawn, covered, drawnColumns}));
  ErrorBytes bytes;
  bytes.Add("\r");
  bytes.Add(text);
  if (drawn < covered) bytes.AddBlanks(covered - drawn);
  bytes.Flush();
  // Blanks written past the text belong to the line until it is erased.
  drawnColumns = std::max(drawn, covered);
  shownColumns = static_cast<std::sig_atomic_t>(drawnColumns);
}

void EraseStatusLine() {
  if (drawnColumns == 0) return;
  WriteBlankRow(std::min(drawnColumns, Usable(ErrorTerminalColumns())));
  drawnColumns = 0;
  shownColumns = 0;
}

}  // namespace vorl
