/*
 * Hands the header fields in decodeState to the decoder and turns its numeric reason into a
 * printed message and a bool.
 */
#include "scan/decode_into_work_file.h"

#include "decode/brannock.h"
#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/names.h"
#include "scan/work_paths.h"

namespace vorl {
namespace {

// Any nonzero reason, negative ones too, leaves targetPath as it was; errorCount is not raised
// here.
bool Report(int reason) {
  if (reason != 0) {
    Print("Tamsel failed (reason: %d)\r\n", reason);
    return false;
  }
  FormTargetPath();
  if (decodeState.debugOutput) Print("Tamsel successful\r\n");
  return true;
}

}  // namespace

bool DecodeIntoWorkFile(File& work, File& source) {
  const DecodeState& state = decodeState;
  return Report(Brannock(work, source, state.lineLength, state.fileSize, state.partNumber));
}

bool DecodePart(File& source) {
  const DecodeState& state = decodeState;
  // A part is only held in memory: the file passed is not touched.
  File none;
  const int reason = Brannock(none, source, state.lineLength, state.fileSize, state.partNumber);
  // Success skips Report, so the target path is formed and the debug line printed just once, by
  // WriteDecodedPartInto.
  return reason == 0 || Report(reason);
}

bool WriteDecodedPartInto(File& work) { return Report(WriteDecodedPart(work)); }

// Every call on a timed-out lock prints and counts again, so ask once per lock.
bool LockTimedOut(const DirectoryLock& lock) {
  if (!lock.TimedOut()) return false;
  Print("Output directory is locked by another process (%s)\r\n", lock.directory());
  ++decodeState.errorCount;
  return true;
}

}  // namespace vorl
