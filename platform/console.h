// Standard output and standard error of the program.
#pragma once

#include <cstddef>

#include "platform/message_format.h"

namespace vorl {

// Sets standard output up for the run, before anything is printed: it is
// line-buffered when it is a terminal or a pipe (isatty, or fstat finds a FIFO
// or a socket, which some shells use for pipes), so that a reader sees each
// message as it is printed, and fully buffered otherwise (setvbuf). SIGPIPE is
// ignored, so that a reader that goes away ends only the printing: once a
// write to standard output has failed, nothing more is written there. Notes
// whether standard output is a terminal, where Print shows names safely.
void PrepareStandardOutput();

// Prints to standard output like printf. Every message of the program goes
// through here, so users and their scripts see exactly these bytes; only when
// standard output is a terminal, each `%s` field is shown as ForEachShownPiece
// shows it (Unsafe::kControls), so that a name from an article cannot retitle
// the window, move the cursor or clear the screen. After a failed write to
// standard output it writes nothing, but a watcher still sees each message.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);

// Writes everything printed so far to standard output, unless a write there
// has failed.
void FlushOutput();

// True once a write to standard output has failed.
[[nodiscard]] bool OutputFailed();

// Prints to standard error like printf, at once (standard error is unbuffered),
// after telling the watcher (BeforeErrorOutput). The bytes go out unchanged:
// a caller that prints a stranger's name shows it safely itself.
[[gnu::format(printf, 1, 2)]] void PrintToError(const char* format, ...);

// Sees every message that Print prints.
class PrintWatcher {
 public:
  // Called before a message is written to standard output.
  virtual void BeforePrint() = 0;
  // Called after the message is printed, with its format and the values of
  // its fields (from the arguments, never read back from the printed text).
  virtual void Printed(const MessageFields& message) = 0;
  // Called before PrintToError writes to standard error.
  virtual void BeforeErrorOutput() = 0;
  // True when Printed wants the message's bytes as printf prints them
  // (MessageFields::text, at most kKeptMessageBytes of them), whatever the
  // terminal was shown.
  [[nodiscard]] virtual bool KeepsText() const { return false; }

 protected:
  ~PrintWatcher() = default;
};

// Bytes of a message that the printer keeps for its watcher at most: room
// for the longest line of a source that a message quotes, and two paths.
inline constexpr std::size_t kKeptMessageBytes = 12288;

// Hands every later message to `watcher` as well (nullptr: to none). Without
// a watcher, and with standard output no terminal, Print formats straight into
// the stream and costs nothing more.
void WatchPrints(PrintWatcher* watcher);

}  // namespace vorl
