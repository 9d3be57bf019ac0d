/*
 * Judges a posting by three files: the record of missing ranges, the work file and the target.
 * CheckPosting first settles which files may exist together, then parses the record, turns the
 * missing ranges into received ones and compares those bytes with the original. CheckPostings
 * repeats this over a list and stops at the first contradiction. Ranges count from 1 with both
 * ends included, so each access to a string subtracts one.
 */
#include "tests/support/posting_check.h"

#include <cstring>
#include <sstream>

namespace vorl::test {

bool ParseRanges(const std::string& text, long long size, std::vector<Range>& ranges,
                 std::string& error) {
  // An empty text passes with no ranges. On an error, ranges accepted before the bad line stay in
  // the vector.
  std::size_t at = 0;
  // Starting at 0 makes the first range begin at 1 or later.
  long long previousLast = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t comma = line.find(',');
    // At most 18 digits each, so that stoll cannot overflow.
    const bool digitsOnly = comma != std::string::npos && comma > 0 && comma <= 18 &&
                            comma + 1 < line.size() && line.size() - comma - 1 <= 18 &&
                            line.find_first_not_of("0123456789") == comma &&
                            line.find_first_not_of("0123456789", comma + 1) == std::string::npos;
    // A last line without its line end is refused too, so a list cut off in the middle of a line
    // does not pass.
    if (end == std::string::npos || !digitsOnly) {
      error = "part-info file does not read as \"first,last\\r\\n\" lines: " +
              AsLiteral(text.substr(0, 400));
      return false;
    }
    const Range range{std::stoll(line.substr(0, comma)), std::stoll(line.substr(comma + 1))};
    // Ranges may touch but not overlap: after "1,5" a line "6,9" is accepted and "5,9" is not.
    if (range.first <= previousLast || range.first > range.last || range.last > size) {
      error = "part-info file lists a range out of order or outside 1.." + std::to_string(size) +
              ": " + AsLiteral(text.substr(0, 400));
      return false;
    }
    ranges.push_back(range);
    previousLast = range.last;
    at = end + 2;
  }
  return true;
}

// Collects the gaps between the missing ranges, which must be ascending and disjoint as
// ParseRanges leaves them. With size 5000 and 1001,2000 missing, the result is 1,1000 and
// 2001,5000.
std::vector<Range> ReceivedRanges(const std::vector<Range>& missing, long long size) {
  std::vector<Range> received;
  long long next = 1;
  for (const Range& range : missing) {
    if (range.first > next) received.push_back({next, range.first - 1});
    next = range.last + 1;
  }
  // The tail after the last missing range; with nothing missing this is the whole posting, and
  // with size 0 there is none.
  if (next <= size) received.push_back({next, size});
  return received;
}

// Both strings must reach at least to range.last, as nothing here checks their length.
// CheckPosting compares sizes before it calls this.
std::string CompareRange(const std::string& actual, const std::string& original, Range range,
                         const std::string& what) {
  const auto offset = static_cast<std::size_t>(range.first - 1);
  const auto length = static_cast<std::size_t>(range.last - range.first + 1);
  if (std::memcmp(actual.data() + offset, original.data() + offset, length) == 0) return "";
  // The scan needs no bound, because memcmp has just found a difference inside the range.
  std::size_t bad = offset;
  while (actual[bad] == original[bad]) ++bad;
  std::ostringstream message;
  message << what << " differs from the original in the received range " << range.first << ","
          << range.last << ", first at position " << bad + 1 << " (byte "
          << int(static_cast<unsigned char>(actual[bad])) << " instead of "
          << int(static_cast<unsigned char>(original[bad])) << ")";
  return message.str();
}

namespace {

PostingCheck Unsound(std::string error) { return {PostingState::kUnsound, std::move(error)}; }

// Turns a comparison's result into a verdict: an empty error keeps the given state, any other
// makes the posting unsound.
PostingCheck Sound(PostingState state, std::string error) {
  if (!error.empty()) return Unsound(std::move(error));
  return {state, ""};
}

}  // namespace

PostingCheck CheckPosting(const ScratchDir& directory, const Posting& posting) {
  const long long size = static_cast<long long>(posting.data.size());
  const std::string infoPath = directory / posting.PartInfoName();
  const std::string workPath = directory / posting.WorkName();
  const std::string targetPath = directory / posting.name;
  const bool hasInfo = Exists(infoPath);
  const bool hasWork = Exists(workPath);
  // A file of the user's own under the target name is no part of the posting.
  const bool hasTarget = !posting.targetTaken && Exists(targetPath);
  const std::string where = "posting \"" + posting.name + "\": ";

  std::string work;
  if (hasWork) {
    work = ReadFile(workPath);
    // The length is checked even for a half-done posting, which also keeps the later comparisons
    // within the string.
    if (static_cast<long long>(work.size()) != size) {
      return Unsound(where + "work file has " + std::to_string(work.size()) + " bytes instead of " +
                     std::to_string(size));
    }
  }
  if (!hasInfo) {
    // The record is only ever replaced in one step, so a work file never stands alone.
    if (hasWork) return Unsound(where + "work file present but part-info file absent");
    if (hasTarget) return Unsound(where + "target present but part-info file absent");
    return {PostingState::kNothing, ""};
  }

  const std::string info = ReadFile(infoPath);
  // An empty record means nothing is missing, so the whole data must be in the target or, failing
  // that, in the work file.
  if (info.empty()) {
    if (hasTarget) {
      if (hasWork) return Unsound(where + "work file still present beside the finished target");
      const std::string target = ReadFile(targetPath);
      if (static_cast<long long>(target.size()) != size) {
        return Unsound(where + "finished target has " + std::to_string(target.size()) +
                       " bytes instead of " + std::to_string(size));
      }
      return Sound(PostingState::kFinished,
                   CompareRange(target, posting.data, {1, size}, where + "finished target"));
    }
    // Recorded as finished but not renamed (yet): the work file must be whole.
    if (!hasWork) {
      return Unsound(where + "part-info file is empty but neither target nor work file exists");
    }
    return Sound(PostingState::kUnrenamed,
                 CompareRange(work, posting.data, {1, size},
                              where + "work file beside an empty part-info file"));
  }

  // The target name may appear only once nothing is missing.
  if (hasTarget) {
    return Unsound(where + "target present while the part-info file lists missing ranges");
  }
  std::vector<Range> missing;
  std::string error;
  if (!ParseRanges(info, size, missing, error)) return Unsound(where + error);
  const std::vector<Range> received = ReceivedRanges(missing, size);
  // Without a work file the record is consistent only if it lists everything as missing, such as
  // "1,5000" for 5000 bytes.
  if (!hasWork) {
    if (!received.empty()) {
      return Unsound(where + "part-info file records the received range " +
                     std::to_string(received.front().first) + "," +
                     std::to_string(received.front().last) + " but there is no work file");
    }
    return {PostingState::kNothing, ""};
  }
  // Only received ranges are compared; the bytes in missing ranges may hold anything.
  for (const Range& range : received) {
    std::string mismatch = CompareRange(work, posting.data, range, where + "work file");
    if (!mismatch.empty()) return Unsound(mismatch);
  }
  return {PostingState::kHalfDone, ""};
}

std::string CheckPostings(const ScratchDir& directory, const std::vector<Posting>& postings,
                          bool& allFinished) {
  // An empty list counts as all finished. After an error the flag covers only the postings before
  // the bad one, so the returned string has to be looked at first.
  allFinished = true;
  for (const Posting& posting : postings) {
    const PostingCheck check = CheckPosting(directory, posting);
    if (check.state == PostingState::kUnsound) return check.error;
    // A posting still under its work name counts, since its data is whole and recorded; one whose
    // target name is taken can get no further.
    allFinished = allFinished && (check.state == PostingState::kFinished ||
                                  check.state == PostingState::kUnrenamed);
  }
  return "";
}

}  // namespace vorl::test
