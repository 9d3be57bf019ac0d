// The names of the files that a block is decoded into.
#pragma once

#include "driver/path_limits.h"

namespace vorl {

struct WorkPaths {
  char workPath[kPathCapacity] = {};      // the file decoded into
  char partInfoPath[kPathCapacity] = {};  // multipart only: the missing ranges
};

// Forms the work path ("%sdecode.tmp", or "%s%s%s(%lld).tmp" for a part) and
// the part-info path ("%s%s%s(%lld).dec") from decodeState. Returns false, after
// "Name too long in =ybegin line. (%s)\r\n" and one more errorCount, when one of
// them, the temporary part path or the target path would exceed 259 characters.
[[nodiscard]] bool FormWorkPaths(WorkPaths& paths);

// Forms decodeState.targetPath = directory + baseName + extension.
void FormTargetPath();

// Prints "Name too long in =ybegin line. (%s)\r\n" with the first 259
// characters of `name` followed by `extension`, and raises errorCount.
void ReportNameTooLong(const char* name, const char* extension = "");

}  // namespace vorl
