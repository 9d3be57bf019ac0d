// Raw article bodies as a news server sends them: a line that begins with a
// dot was sent with one more dot in front, and a line that is a dot alone
// ends the article.
#pragma once

#include <cstddef>

namespace vorl {

// Where a filter of such bytes stands between two calls.
struct NntpLines {
  bool atLineStart = true;  // the next byte begins a line
};

// What one call of FilterNntpLines did.
struct NntpStep {
  std::size_t kept = 0;       // bytes of the body, now at data[0, kept)
  std::size_t used = 0;       // raw bytes taken: data[used, length) is left as it was
  bool articleEnded = false;  // the raw bytes up to `used` ended with the "." line
};

// Undoes the dot at the start of each line of the raw bytes data[0, length)
// in place, and stops after a line that is "." alone (CR LF or LF after it).
// A "." or ".\r" at a line start that ends the bytes cannot be told yet: it
// is left unused for the next call, which sees it again in front of the
// bytes read next, unless `atEnd` says that nothing follows (then it ends the
// article, as a last line would). Reads and updates `lines`; the bytes after
// `used` keep their place, so the caller moves them behind the kept ones.
[[nodiscard]] NntpStep FilterNntpLines(char* data, std::size_t length, bool atEnd,
                                       NntpLines& lines);

}  // namespace vorl
