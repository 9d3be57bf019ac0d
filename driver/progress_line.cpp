/*
 * Builds the text of a one-row progress line and keeps it drawn in place on the terminal.
 * Formatting masks control bytes in names, gives the current file's name the columns that the
 * counters leave, and cuts the result to the width. Drawing sends the text through a fixed buffer
 * on the stack, and the only state kept between calls is the widest width drawn since the last
 * erasure. Both halves count columns by the same rule, so the blanks match the text they cover.
 */
#include "driver/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/terminal.h"

namespace vorl {
namespace {

// Continuation bytes have the bits 10xxxxxx: in the pair C3 A9 only C3 counts as a column, since
// A9 & C0 is 80.
bool ContinuesSequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char& byte : shown) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = '?';
  }
  return shown;
}

// The first `columns` columns of `text`.
std::string_view Head(std::string_view text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ContinuesSequence(text[i])) continue;
    // The cut waits for the start of the next sequence, so the last character kept has all its
    // bytes.
    if (seen == columns) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// `name` in at most `room` columns: whole, or "..." and its end.
std::string Fitted(const std::string& name, std::size_t room) {
  const std::size_t columns = TextColumns(name);
  if (columns <= room) return name;
  // Three columns would hold the dots alone, so the name is left out instead.
  if (room < 4) return std::string();
  // A name of 20 columns in a room of 10 drops 13 and keeps 7 behind the dots.
  std::size_t drop = columns - (room - 3);
  std::size_t at = 0;
  while (at < name.size() && (drop > 0 || ContinuesSequence(name[at]))) {
    if (!ContinuesSequence(name[at])) --drop;
    ++at;
  }
  return "..." + name.substr(at);
}

std::string Megabytes(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Bytes for the terminal, gathered without taking memory (the line is erased
// from inside Print, where nothing may throw) and written in as few calls as
// the buffer allows.
class TerminalBytes {
 public:
  void Add(std::string_view text) {
    while (!text.empty()) {
      // Flushing a full buffer first leaves at least one free byte, so each pass takes something
      // and the loop ends.
      if (used_ == sizeof buffer_) Flush();
      const std::size_t taken = std::min(text.size(), sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, text.data(), taken);
      used_ += taken;
      text.remove_prefix(taken);
    }
  }
  void AddBlanks(std::size_t count) {
    static constexpr char kBlanks[] =
        "                                                                ";
    while (count > 0) {
      const std::size_t taken = std::min(count, sizeof kBlanks - 1);
      Add(std::string_view(kBlanks, taken));
      count -= taken;
    }
  }
  void Flush() {
    WriteToErrorTerminal(buffer_, used_);
    used_ = 0;
  }

 private:
  char buffer_[512];
  std::size_t used_ = 0;
};

}  // namespace

std::size_t TextColumns(std::string_view text) {
  std::size_t columns = 0;
  for (const char byte : text) columns += ContinuesSequence(byte) ? 0 : 1;
  return columns;
}

std::string FormatProgressLine(const ProgressView& view, int columns) {
  const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
  const std::string head =
      std::to_string(view.filesDone) + "/" + std::to_string(view.filesInRun) + " files  ";
  std::string tail;
  if (view.filling) {
    // Multiplying before dividing keeps the integer percentage: 1 of 3 bytes gives 33, not 0. A
    // size of 0 counts as filled.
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
    }
  }
  const std::size_t fixed = TextColumns(head) + TextColumns(tail);
  // When head and tail alone exceed the width, the name gets no room and Head cuts the rest.
  const std::string name = Fitted(Shown(view.currentFile), fixed < width ? width - fixed : 0);
  const std::string line = head + name + tail;
  return std::string(Head(line, width));
}

void ProgressLine::Draw(std::string_view text) {
  const std::size_t columns = TextColumns(text);
  TerminalBytes bytes;
  bytes.Add("\r");
  bytes.Add(text);
  if (columns < drawnColumns_) bytes.AddBlanks(drawnColumns_ - columns);
  bytes.Flush();
  // Blanks written past the text belong to the line until it is erased.
  drawnColumns_ = std::max(columns, drawnColumns_);
}

void ProgressLine::Erase() {
  if (drawnColumns_ == 0) return;
  TerminalBytes bytes;
  bytes.Add("\r");
  bytes.AddBlanks(drawnColumns_);
  bytes.Add("\r");
  bytes.Flush();
  // The next Draw then adds no blanks for a line that is gone.
  drawnColumns_ = 0;
}

}  // namespace vorl
