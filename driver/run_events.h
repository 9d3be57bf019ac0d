// What the routines below the driver tell of their work while they do it:
// hooks called where the work happens, and the reason codes with which the
// decoder says why a block failed. This is all that the scanning, decoding
// and part-keeping routines know of the watcher that the driver installs
// (driver/run_record.h), so they stay the same whether or not anyone watches:
// NoteDecoded adds and counts down once per decoded block, and every other
// hook returns at once unless watching or listening was switched on at
// start-up.
#pragma once

#include <cstddef>

namespace vorl {

// Why Brannock ended a block; 0 means the block is done. Users and their
// scripts see these numbers in "Tamsel failed (reason: %d)", so they never
// change; ReasonMeaning gives each its words for the summary.
constexpr int kReasonEndOfInput = 1;         // end of input, or =ybegin inside the body
constexpr int kReasonBadPartLine = 2;        // =ypart missing or bad, or part outside the file
constexpr int kReasonEscapeAtLineEnd = 2;    // a data line ending with "=" (no message)
constexpr int kReasonWriteFailed = 3;        // single part: writing a block failed
constexpr int kReasonPartSizeMismatch = 6;   // part length differs from its =ypart range
constexpr int kReasonPartTrailerFailed = 7;  // part failed its trailer size or CRC check
constexpr int kReasonPartTooLong = 11;       // part longer than its =ypart range
constexpr int kReasonPartWriteFailed = 12;   // seek or write of a part failed
constexpr int kReasonNoPartMemory = 13;      // the part buffer could not be obtained

// What `reason` (one of the codes above) means, in words that end without a
// stop; "no reason of this program" for any other number.
[[nodiscard]] const char* ReasonMeaning(int reason);

// The decoded-bytes counter, which the progress line polls.
struct DecodeCounter {
  long long bytes = 0;
  // Blocks until the next look at the clock; so large when nobody watches
  // that it never runs out.
  long long blocksUntilPoll = 1LL << 62;
};
extern DecodeCounter decodeCounter;

// Looks at the clock and redraws the progress line when it is due.
void PollProgress();

// Counts `bytes` just decoded. Called once per block (4096 bytes at most),
// never per line, so that it costs next to nothing.
inline void NoteDecoded(std::size_t bytes) {
  decodeCounter.bytes += static_cast<long long>(bytes);
  if (--decodeCounter.blocksUntilPoll == 0) PollProgress();
}

class File;
// The open source of the last NoteFileBegun, for the progress line to tell
// how much of it is read, while this lives.
class WatchedSource {
 public:
  explicit WatchedSource(const File& source);
  ~WatchedSource();
  WatchedSource(const WatchedSource&) = delete;
  WatchedSource& operator=(const WatchedSource&) = delete;
};

// AutoDecode found a "=ybegin " line.
void NoteBlockFound();

// AutoDecode decodes the block of the last header from here on
// (decodeState.partNumber tells its part, 0 for a single part), or, with
// `decoding` false, is done with it: the failures between are that part's.
void NoteBlockDecoding(bool decoding);

// `filled` of `size` bytes of a new work file are filled.
void NoteFilled(long long filled, long long size);

// AddPart returned `missing` for `partInfoPath`: 0 or more means the part is
// recorded, and that many ranges are still missing.
void NotePartRecorded(const char* partInfoPath, int missing);

}  // namespace vorl
