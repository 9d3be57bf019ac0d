/*
 * Renaming and linking both hand their result code, 0 for success, to one reporter, so messages
 * and error count stay alike.
 */
#include "scan/final_rename.h"

#include <cstring>

#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace vorl {

namespace {

// Reports the outcome of giving the decoded file its name; true on success.
bool ReportStored(int result) {
  DecodeState& state = decodeState;
  if (result == 0) return true;
  if (result == kRenameTargetExists) {
    Print("File exists already: (%s)\r\n", state.targetPath);
  } else {
    Print("Cannot create target file (%s) [reason: %d]\r\n", state.targetPath, result);
  }
  ++state.errorCount;
  return false;
}

}  // namespace

bool RenameToTarget(const char* workPath) {
  return ReportStored(RenameNoReplace(workPath, decodeState.targetPath));
}

bool LinkToTarget(File& work, const char* workPath) {
  const char* targetPath = decodeState.targetPath;
  // In directory "out/", a block named "decode.tmp" has target "out/decode.tmp", the work path
  // itself; the unnamed file does not occupy it, so the comparison reports it taken.
  return ReportStored(std::strcmp(targetPath, workPath) == 0 ? kRenameTargetExists
                                                             : work.LinkAs(targetPath));
}

}  // namespace vorl
