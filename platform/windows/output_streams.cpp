#include "platform/output_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace vorl {
namespace {

bool IsTerminalOrPipe(DWORD standardHandle) {
  const DWORD type = GetFileType(GetStdHandle(standardHandle));
  // A console is a character device; so is NUL, which nobody reads.
  if (type == FILE_TYPE_CHAR) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
  }
  return type == FILE_TYPE_PIPE;
}

}  // namespace

OutputBuffering PrepareOutputStreams() {
  // Text mode would turn each "\n" of a message into "\r\n", so that every
  // CR LF the program prints would reach the reader as CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A reader that goes away makes a write fail (EPIPE, EINVAL) with no signal
  // to ignore: the failure ends the printing as on POSIX. The C runtime of
  // Windows buffers a stream fully even when asked for line buffering
  // (_IOLBF), so a terminal or a pipe gets a flush after each message instead:
  // every message ends its line.
  return IsTerminalOrPipe(STD_OUTPUT_HANDLE) ? OutputBuffering::kFlushEachMessage
                                             : OutputBuffering::kFull;
}

}  // namespace vorl
