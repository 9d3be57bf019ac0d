// Checks of what a multipart posting's files on disk say, for tests that stop or
// disturb runs half way: the part-info file must read as a list of missing ranges,
// every range it does not list must hold the original bytes in the work file, and
// a work file must have the posting's full length.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace vorl::test {

struct Posting {
  std::string name;
  std::string data;
  long long partSize;
  // The target name holds a file of the user's own, so the posting can only
  // finish under its work name.
  bool targetTaken = false;

  std::string Sized(const char* suffix) const {
    return name + "(" + std::to_string(data.size()) + ")" + suffix;
  }
  std::string WorkName() const { return Sized(".tmp"); }
  std::string PartInfoName() const { return Sized(".dec"); }
};

// A byte range, positions counted from 1, both ends included.
struct Range {
  long long first;
  long long last;
};

// Reads "first,last\r\n" lines strictly into `ranges`; anything else is an error
// (returns false and says why in `error`), as the program only ever renames a
// complete list into place. The ranges must be ascending and lie in 1..size.
bool ParseRanges(const std::string& text, long long size, std::vector<Range>& ranges,
                 std::string& error);

// The byte ranges (1-based, inclusive) that `missing` does not list.
std::vector<Range> ReceivedRanges(const std::vector<Range>& missing, long long size);

// An empty string when `actual` holds the original bytes in `range`, else where it differs.
std::string CompareRange(const std::string& actual, const std::string& original, Range range,
                         const std::string& what);

// How far a posting has come, as its sound files tell.
enum class PostingState {
  kNothing,    // nothing usable received: no record, or a record of nothing
  kHalfDone,   // a work file and missing ranges
  kUnrenamed,  // recorded as finished, the whole data still under the work name
  kFinished,   // recorded as finished and stored under its name
  kUnsound,    // the files contradict each other or the original
};

struct PostingCheck {
  PostingState state = PostingState::kUnsound;
  std::string error;  // what is wrong when the state is kUnsound
};

// Checks the files of `posting` in `directory`.
PostingCheck CheckPosting(const ScratchDir& directory, const Posting& posting);

// The first error of any of `postings` (empty when all are sound); `allFinished`
// tells whether each one is recorded as finished.
std::string CheckPostings(const ScratchDir& directory, const std::vector<Posting>& postings,
                          bool& allFinished);

}  // namespace vorl::test
