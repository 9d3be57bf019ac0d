// Decoding every yEnc block of one source file.
#pragma once

namespace vorl {

// Results of AutoDecode. The caller ignores them on purpose: every failure has
// been reported and counted before AutoDecode returns.
constexpr int kAutoDecodeDone = 0;         // end of the source file reached
constexpr int kAutoDecodeNoSource = 1;     // the source file did not open, or a read failed
constexpr int kAutoDecodeNoWorkFile = -1;  // a work file could not be created
constexpr int kAutoDecodeFillFailed = -2;  // a new multipart work file could not be filled

// Scans the source file `sourcePath` for =ybegin lines, decodes each block with
// Brannock and stores single parts under their announced names (in
// decodeState.directory); parts of multipart postings go to their work files
// and complete them. Reads and sets the header fields of decodeState and
// raises its counters for every failure that it reports.
int AutoDecode(const char* sourcePath);

// The same for standard input, read once to its end and named "-" in messages.
int AutoDecodeStandardInput();

}  // namespace vorl
