// Giving a decoded file its final name.
#pragma once

#include "platform/file.h"

namespace vorl {

// Renames the work file `workPath` to decodeState.targetPath, never replacing
// anything that stands there. On failure prints "File exists already: (%s)\r\n"
// or "Cannot create target file (%s) [reason: %d]\r\n", raises errorCount and
// leaves the data under `workPath`. Returns true when the file was renamed.
bool RenameToTarget(const char* workPath);

// The same for a work file that has no name yet: gives `work` the name
// decodeState.targetPath, with the same messages on failure.
bool LinkToTarget(File& work);

}  // namespace vorl
