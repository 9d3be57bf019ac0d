// Recording a received part in its posting's part-info file.
#pragma once

namespace vorl {

// Results of AddPart below 0; 0 and above count the ranges still missing.
constexpr int kAddPartInfoNotFound = -1;  // the part-info file did not open
constexpr int kAddPartNoTemporary = -2;   // the temporary part file could not be created
constexpr int kAddPartZeroFirst = -3;     // a parsed line starts with 0 or no number
constexpr int kAddPartNoComma = -4;       // a parsed line has no comma
constexpr int kAddPartNotReplaced = -5;   // the new list could not replace the old one
constexpr int kAddPartAlreadyEmpty = -9;  // the posting was already complete

// Removes the range `begin`..`end` (1-based, inclusive) from the list of missing
// ranges in `partInfoPath`, writing the new list to `partInfoPath` + ".des" and
// renaming that over the part-info file in one step. Reports every failure
// except kAddPartAlreadyEmpty on standard output and raises errorCount for it.
// Reads debugOutput. Returns the number of ranges still missing, or a result
// above. The part-info file is never replaced by a list that was not written
// whole.
[[nodiscard]] int AddPart(const char* partInfoPath, long long begin, long long end);

class File;
// The same, reading the list from `partInfo` where it is open: the part-info
// file as a caller opened it (File::OpenRead) in this same step, with nothing
// read from it yet and nothing renamed over it since. Where it is not open,
// the part-info file is opened here, as above. `partInfo` is closed on return.
[[nodiscard]] int AddPart(const char* partInfoPath, File& partInfo, long long begin, long long end);

}  // namespace vorl
