// The console of the program: standard output, standard error and the
// terminal a person may watch the run on.
//
// Each stream has one writer. Every byte to standard output goes out through
// one routine of console.cpp, which writes nothing once a write there has
// failed; every byte to standard error (messages, the status line, its
// erasure, the end notice, the summary, a report sent there) through one
// routine of console_error.cpp. Whatever is not the status line erases a
// status line that is drawn before it goes out, so that it starts on an
// empty row.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/message_format.h"

namespace vorl {

// Stream set-up

// Sets the standard streams up for the run, before anything else opens a
// file or prints. Opens the null device onto each of standard input, output
// and error that is closed (a program started by cron or a daemon may have
// them closed), so that the first file the run opens cannot take descriptor
// 1 and receive every message. Makes standard output line-buffered when it
// is a terminal or a pipe (or a socket, which some shells use for pipes), so
// that a reader sees each message as it is printed, and fully buffered
// otherwise; a reader that goes away makes a write fail instead of ending the
// process, and every "\r\n" stays two bytes. Notes whether standard output is
// a terminal, where Print shows names safely.
void SetUpStandardStreams();

// Printing

// Prints to standard output like printf. Every message of the program goes
// through here, so users and their scripts see exactly these bytes; only when
// standard output is a terminal, each `%s` field is shown as ForEachShownPiece
// shows it (Unsafe::kControls), so that a name from an article cannot retitle
// the window, move the cursor or clear the screen, and a status line drawn on
// standard error is erased first. After a failed write to standard output it
// writes nothing, but a watcher still sees each message.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);

// Writes everything printed so far to standard output, unless a write there
// has failed.
void FlushOutput();

// Prints to standard error like printf, at once (nothing is kept back), after
// erasing a status line that is drawn. The bytes go out unchanged: a caller
// that prints a stranger's name shows it safely itself.
[[gnu::format(printf, 1, 2)]] void PrintToError(const char* format, ...);

// Writes `text` to standard error as it is, after erasing a status line that
// is drawn. Returns 0, or the error number of the write that failed.
int WriteToError(std::string_view text);

// Sees every message that Print prints.
class PrintWatcher {
 public:
  // Called after the message is printed, with its format and the values of
  // its fields (from the arguments, never read back from the printed text).
  virtual void Printed(const MessageFields& message) = 0;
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

// Hands every later message to `watcher` as well (nullptr: to none).
void WatchPrints(PrintWatcher* watcher);

// The end notice

enum class NoticeKind { kInformation, kError };

// Shows the end-of-run notice with `title` and `text`. On a console it flushes
// standard output first and then writes "title: text\r\n" to standard error;
// it never waits for a key. `kind` selects the information or the error form.
void ShowEndNotice(NoticeKind kind, const char* title, const char* text);

// The terminal

// True when standard error is a terminal.
[[nodiscard]] bool ErrorIsTerminal();

// True when standard output is a terminal.
[[nodiscard]] bool OutputIsTerminal();

// True when standard output is a pipe or a socket, which some shells use for
// pipes.
[[nodiscard]] bool OutputIsPipe();

// Columns of the terminal on standard error as it is now, or 80 when it does
// not tell.
[[nodiscard]] int ErrorTerminalColumns();

// The status line: one line on the terminal of standard error, redrawn in
// place. It remembers how wide it was drawn, so that a shorter line or the
// erasure covers all of it; blanks never reach the last column of the
// terminal as it is now (ErrorTerminalColumns, asked again for each call),
// so that a terminal made narrower since does not wrap them. Neither call
// takes memory or throws, so both may be called where nothing may throw.

// Draws `text` over the status line: CR, the text (cut to the columns the
// line may take), then blanks where the last line was longer. The first call
// also has a signal that ends the process (SIGINT, SIGTERM, SIGHUP where they
// take their default action; on Windows a console control event) erase the
// line first, so that an interrupted run leaves no line behind.
void DrawStatusLine(std::string_view text);

// Removes the status line: CR, blanks over it, CR, so that what is written
// next starts at the beginning of an empty row. Does nothing when none is
// drawn.
void EraseStatusLine();

}  // namespace vorl
