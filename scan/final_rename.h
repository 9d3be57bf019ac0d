// Giving a decoded file its final name.
#pragma once

namespace vorl {

// Renames the work file `workPath` to decodeState.targetPath, never replacing
// anything that stands there. On failure prints "File exists already: (%s)\r\n"
// or "Cannot create target file (%s) [reason: %d]\r\n", raises errorCount and
// leaves the data under `workPath`. Returns true when the file was renamed.
bool RenameToTarget(const char* workPath);

}  // namespace vorl
