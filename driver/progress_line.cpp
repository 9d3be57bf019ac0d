/*
 * Formats the one-line progress display from a ProgressView, without printing it. The head with
 * the file counts and the tail with the amounts are made first, and the current file's name gets
 * the columns they leave. Widths are counted in terminal columns, not bytes, so names with wide
 * characters still fit.
 */
#include "driver/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal_text.h"

namespace vorl {
namespace {

std::string Shown(std::string_view name) { return ShownText(name, Unsafe::kAllButUtf8); }

// `name` (shown already) in at most `room` columns: whole, or "..." and its end.
std::string Fitted(const std::string& name, std::size_t room) {
  std::size_t columns = TerminalColumns(name);
  if (columns <= room) return name;
  if (room < 4) return std::string();
  // Characters leave from the front, whole, until the rest fits behind "...".
  std::size_t at = 0;
  // With 10 columns and a room of 8, characters go until 5 columns remain, which "..." brings back
  // to 8. A byte that starts no valid sequence counts as one column and one byte, so the loop
  // moves on at each turn.
  while (at < name.size() && columns > room - 3) {
    const std::string_view rest = std::string_view(name).substr(at);
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(rest, code);
    columns -= length == 0 ? 1 : static_cast<std::size_t>(CharacterColumns(code));
    at += length == 0 ? 1 : length;
  }
  return "..." + name.substr(at);
}

// Columns the line may take at a terminal `columns` wide.
std::size_t Usable(int columns) { return columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0; }

std::string Megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// "  42%  1:05 left" for a source of known length, part read; empty otherwise.
std::string ShareRead(const ProgressView& view) {
  // Also keeps the division below from a zero divisor.
  if (view.sourceSize <= 0 || view.sourceRead <= 0 || view.seconds <= 0) return {};
  // Held to the size, so the share stays within 100% and the time left does not turn negative.
  const long long read = std::min(view.sourceRead, view.sourceSize);
  // Assumes the rest goes at the average speed so far: 42 of 100 bytes in 47 seconds leave 47 * 58
  // / 42 = 64.9, rounded to 65 and shown as "1:05".
  const double left =
      view.seconds * static_cast<double>(view.sourceSize - read) / static_cast<double>(read);
  const long long seconds = static_cast<long long>(left + 0.5);
  char text[64];
  // From an hour on the hours get their own field: 3725 seconds give "1:02:05".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "  %lld%%  %lld:%02lld:%02lld left",
                  read * 100 / view.sourceSize, seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "  %lld%%  %lld:%02lld left", read * 100 / view.sourceSize,
                  seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace

std::string FormatProgressLine(const ProgressView& view, int columns) {
  const std::size_t width = Usable(columns);
  const std::string head =
      std::to_string(view.filesDone) + "/" + std::to_string(view.filesInRun) + " files  ";
  std::string tail;
  if (view.filling) {
    // An empty fill counts as complete, which avoids dividing by zero.
    const long long percent = view.fillSize > 0 ? view.filled * 100 / view.fillSize : 100;
    tail = "  filling " + Shown(view.fillName) + ": " + std::to_string(percent) + "% of " +
           Megabytes(view.fillSize);
  } else {
    tail = "  " + Megabytes(view.decodedBytes);
    // A rate over the first moments says nothing yet.
    if (view.seconds >= 0.2) {
      char rate[32];
      std::snprintf(rate, sizeof rate, "  %.1f MB/s",
                    static_cast<double>(view.decodedBytes) / 1e6 / view.seconds);
      tail += rate;
      tail += ShareRead(view);
    }
  }
  const std::size_t fixed = TerminalColumns(head) + TerminalColumns(tail);
  // The comparison guards the unsigned subtraction: at a width of 79 with 50 columns fixed the
  // name gets 29, and with 79 or more fixed it gets none.
  const std::string name = Fitted(Shown(view.currentFile), fixed < width ? width - fixed : 0);
  const std::string line = head + name + tail;
  // Cuts the line where head and tail alone are wider than the terminal.
  return line.substr(0, BytesInColumns(line, width));
}

}  // namespace vorl
