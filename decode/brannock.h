// Decoding the body of one yEnc block.
#pragma once

#include <cstdint>

#include "driver/run_events.h"
#include "platform/file.h"

namespace vorl {

// Decodes the block that follows a =ybegin line. Reads its lines (the =ypart
// line of a part, the data lines, the =yend trailer) from `source` and leaves
// it after the last line read; a =ybegin line that cuts the body short is
// left unread, as the start of the next block. A single part (`partNumber` 0) is written to
// `desFile` from its current position as it is decoded; a part is held in
// memory, and once it has passed every check it stays there, unwritten, for
// WriteDecodedPart (`desFile` is not touched).
// `lineLength` only enables the debug remark on short lines; `fileSize` is the
// expected length of a single part and the bound of a part's range.
// Reads debugOutput, directory and extension; sets partBegin and partEnd (a part),
// crcRegister and crcValue; marks baseName (and may shorten extension) when a
// trailer check fails; raises errorCount, storedWithErrors and corruptParts.
// Neither stream is closed or flushed. Returns 0 or one of the kReason codes
// of driver/run_events.h.
[[nodiscard]] int Brannock(File& desFile, File& source, std::int32_t lineLength, long long fileSize,
                           std::int32_t partNumber);

// Writes the part that the last Brannock of a part returning 0 left in memory
// to `desFile` at offset partBegin - 1, in one write that has arrived (or
// failed) when the call returns. No other part may be decoded in between.
// Prints the debug remark, or the seek or write failure (raising errorCount).
// Returns 0 or kReasonPartWriteFailed.
[[nodiscard]] int WriteDecodedPart(File& desFile);

}  // namespace vorl
