// Giving a decoded file its final name.
#pragma once

#include "platform/file.h"

namespace vorl {

// Renames the work file `workPath` to decodeState.targetPath, never replacing
// anything that stands there. On failure prints "File exists already: (%s)\r\n"
// or "Cannot create target file (%s) [reason: %d]\r\n", raises errorCount and
// leaves the data under `workPath`. Returns true when the file was renamed.
bool RenameToTarget(const char* workPath);

// The same for a decoded single part, which must not be lost where its name is
// taken by other bytes: after "File exists already: (%s)\r\n" (errorCount
// raised as ever) the names directory + baseName + "(N)" + extension, N = 1 to
// 999 (cut to 259 characters as a marked name is), are tried in turn, never
// replacing anything, until one is free; one that holds the same bytes ends
// the search, and so does the target itself when it holds them. Sets
// `storedPath` (kPathCapacity bytes) to the name the file took; returns false
// when it took none and the data stay under `workPath`. The caller holds the
// directory lock of `workPath`.
bool RenameSinglePart(const char* workPath, char* storedPath);

// RenameSinglePart for a single part decoded into `work`, a file without a
// name: names it in the same way when `decoded`, and otherwise, or where it
// takes no final name, gives it the work name `workPath`, as if it had had it
// all along; where it cannot, its data are lost, which is said with
// "AutoDecode: Cannot create DesFile (%s)\r\n" and one more errorCount. To
// everyone else the file stands under the work name all along, so a target of
// that very name counts as taken by other bytes. Where the file system gives
// no file a second name, the bytes are copied into a file under the work name,
// under the directory lock, and that file takes the name. `work` stays open.
bool LinkSinglePart(File& work, const char* workPath, bool decoded, char* storedPath);

}  // namespace vorl
