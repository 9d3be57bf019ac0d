// The progress line: one line on the terminal of standard error, redrawn in
// place (DrawStatusLine), that tells a person how far the run has come.
#pragma once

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

}  // namespace vorl
