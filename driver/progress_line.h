// The progress line: one line on the terminal of standard error, redrawn in
// place, that tells a person how far the run has come.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace vorl {

// What the line shows.
struct ProgressView {
  long long filesDone = 0;       // source files finished
  long long filesInRun = 0;      // source files the run will read, 1 or more
  std::string_view currentFile;  // the source file being read
  long long decodedBytes = 0;    // bytes decoded so far in the run
  double seconds = 0;            // since the run began
  bool filling = false;          // a new work file is being filled
  long long filled = 0;          // bytes of it filled so far
  long long fillSize = 0;        // its full size
  std::string_view fillName;     // the name the filled file is for
  long long sourceSize = -1;     // length of the one source of the run, -1 unknown
  long long sourceRead = 0;      // bytes of it read so far
};

// A run of one source whose length is known shows, once the rate does, the
// share of it read and the time left at the rate so far.
// The text of the line, at most `columns` - 1 terminal columns wide (a line
// that fills the last column makes some terminals move to the next row).
// Controls, C1 controls and every byte of invalid UTF-8 in names show as "?"
// (Unsafe::kAllButUtf8), so that a name can neither move the cursor nor be
// wider than counted; a name that does not fit keeps its end, behind "...".
// Columns are counted as TerminalColumns counts them (a wide character two),
// and text is cut only between characters.
[[nodiscard]] std::string FormatProgressLine(const ProgressView& view, int columns);

// The line on the terminal. It remembers how wide it was drawn, so that a
// shorter line or the erasure covers all of it; blanks never reach the last
// column of the terminal as it is now (`columns` wide, asked again for each
// call), so that a terminal made narrower since does not wrap them. Neither
// Draw nor Erase takes memory, so both may be called where nothing may throw.
class ProgressLine {
 public:
  // Draws `text` (made by FormatProgressLine for `columns`) over the line
  // that is there: CR, the text, then blanks where the last line was longer.
  void Draw(std::string_view text, int columns);
  // Removes the line: CR, blanks over it, CR, so that what is written next
  // starts at the beginning of an empty row. Does nothing when none is drawn.
  void Erase(int columns);
  [[nodiscard]] bool drawn() const { return drawnColumns_ > 0; }
  // Columns that an erasure must cover, for a signal handler
  // (EraseLineOnInterrupt): never fewer than are on the terminal.
  [[nodiscard]] const volatile std::sig_atomic_t* shownColumns() const { return &shownColumns_; }

 private:
  std::size_t drawnColumns_ = 0;
  volatile std::sig_atomic_t shownColumns_ = 0;
};

}  // namespace vorl
