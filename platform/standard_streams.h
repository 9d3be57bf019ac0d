// The three standard streams of the process.
#pragma once

namespace vorl {

// Opens /dev/null onto each of standard input, output and error that is closed
// (a program started by cron or a daemon may have them closed). Otherwise the
// first file the run opens would take descriptor 1 and every message would be
// written into it. Call it before anything else opens a file.
void OpenClosedStandardStreams();

}  // namespace vorl
