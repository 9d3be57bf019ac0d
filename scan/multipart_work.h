// The road of one part of a multipart posting.
#pragma once

#include "platform/file.h"
#include "scan/work_paths.h"

namespace vorl {

// Handles the part whose =ybegin line has just been parsed and whose names are
// formed: the finished test, the existing or new work file with its part-info
// file, the decoding, the record in the part-info file and, once nothing is
// missing, the final rename. Reads and sets decodeState and raises its
// counters. Returns kAutoDecodeDone to go on with the next line of `source`,
// or kAutoDecodeNoWorkFile / kAutoDecodeFillFailed to end the source file.
[[nodiscard]] int DecodeMultipart(const char* sourcePath, File& source, const WorkPaths& paths);

}  // namespace vorl
