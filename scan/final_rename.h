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
// decodeState.targetPath, with the same messages on failure. To everyone
// else the file stands under the work name `workPath` all along, so a target
// of that very name counts as taken.
bool LinkToTarget(File& work, const char* workPath);

}  // namespace vorl
