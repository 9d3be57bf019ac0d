// Decoding one block into its open work file, and saying how that went.
#pragma once

#include "platform/file.h"

namespace vorl {

class DirectoryLock;

// Decodes the block whose =ybegin line has just been handled from `source`
// into `work` with Brannock (whose writes are gathered), with the header
// fields of decodeState. On failure prints "Tamsel failed (reason: %d)\r\n" and returns
// false. On success forms decodeState.targetPath again (the decoder may have
// marked the name of a damaged file) and returns true. `work` stays open
// either way.
[[nodiscard]] bool DecodeIntoWorkFile(File& work, File& source);

// The same for a part of a posting, in two steps, so that no lock need be
// held while the source is read: DecodePart decodes it into memory (on
// failure printing "Tamsel failed (reason: %d)\r\n" and returning false), and
// WriteDecodedPartInto then writes it into `work` and ends as
// DecodeIntoWorkFile does. Nothing else is decoded in between.
[[nodiscard]] bool DecodePart(File& source);
[[nodiscard]] bool WriteDecodedPartInto(File& work);

// True when `lock` gave up waiting for another process: then it has printed
// "Output directory is locked by another process (%s)\r\n" and raised
// errorCount, and the step must leave the block alone.
[[nodiscard]] bool LockTimedOut(const DirectoryLock& lock);

}  // namespace vorl
