// Decoding one block into its open work file.
#pragma once

#include "platform/file.h"

namespace vorl {

// Decodes the block whose =ybegin line has just been handled from `source`
// into `work`, with the header fields of decodeState. On failure prints
// "Tamsel failed (reason: %d)\r\n" and returns false, leaving `work` to be
// closed by its owner. On success forms decodeState.targetPath again (the
// decoder may have marked the name of a damaged file), closes `work` and
// returns true.
[[nodiscard]] bool DecodeBlock(File& work, File& source);

}  // namespace vorl
