// Decoding one block into its open work file, and saying how that went.
#pragma once

#include "platform/file.h"

namespace vorl {

// Decodes the block whose =ybegin line has just been handled from `source`
// into `work` with Brannock (whose writes are gathered), with the header
// fields of decodeState. On failure prints "Tamsel failed (reason: %d)\r\n" and returns
// false. On success forms decodeState.targetPath again (the decoder may have
// marked the name of a damaged file) and returns true. `work` stays open
// either way.
[[nodiscard]] bool DecodeIntoWorkFile(File& work, File& source);

}  // namespace vorl
