#include "scan/final_rename.h"

#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace vorl {

bool RenameToTarget(const char* workPath) {
  DecodeState& state = decodeState;
  const int result = RenameNoReplace(workPath, state.targetPath);
  if (result == 0) return true;
  if (result == kRenameTargetExists) {
    Print("File exists already: (%s)\r\n", state.targetPath);
  } else {
    Print("Cannot create target file (%s) [reason: %d]\r\n", state.targetPath, result);
  }
  ++state.errorCount;
  return false;
}

}  // namespace vorl
