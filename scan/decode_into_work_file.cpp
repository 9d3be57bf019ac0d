/*
 * Runs the decoder on one block and turns its reason code into a message and a bool.
 */
#include "scan/decode_into_work_file.h"

#include "decode/brannock.h"
#include "driver/decode_state.h"
#include "platform/console.h"
#include "scan/work_paths.h"

namespace vorl {

bool DecodeIntoWorkFile(File& work, File& source) {
  const DecodeState& state = decodeState;
  const int reason = Brannock(work, source, state.lineLength, state.fileSize, state.partNumber);
  if (reason != 0) {
    Print("Tamsel failed (reason: %d)\r\n", reason);
    return false;
  }
  // The caller's rename or link reads targetPath next.
  FormTargetPath();
  if (state.debugOutput) Print("Tamsel successful\r\n");
  return true;
}

}  // namespace vorl
