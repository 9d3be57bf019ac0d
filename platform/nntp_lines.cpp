#include "platform/nntp_lines.h"

namespace vorl {

NntpStep FilterNntpLines(char* data, std::size_t length, bool atEnd, NntpLines& lines) {
  NntpStep step;
  std::size_t read = 0;
  std::size_t written = 0;
  while (read < length) {
    if (lines.atLineStart && data[read] == '.') {
      const std::size_t left = length - read;
      // Is this line "." alone? Two more bytes may be needed to tell.
      const bool endsHere = left == 1 || (left == 2 && data[read + 1] == '\r');
      if (endsHere && !atEnd) break;
      if (endsHere || data[read + 1] == '\n' ||
          (data[read + 1] == '\r' && data[read + 2] == '\n')) {
        read += endsHere ? left : data[read + 1] == '\n' ? 2 : 3;
        step.articleEnded = true;
        lines.atLineStart = true;
        break;
      }
      // ".." stands for "."; any other dot stays, as it came.
      if (data[read + 1] == '.') ++read;
      lines.atLineStart = false;
    }
    const char byte = data[read++];
    data[written++] = byte;
    lines.atLineStart = byte == '\n';
  }
  step.kept = written;
  step.used = read;
  return step;
}

}  // namespace vorl
