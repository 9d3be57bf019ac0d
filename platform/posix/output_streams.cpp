#include "platform/output_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace vorl {
namespace {

// Some shells make pipes of sockets; fstat tells both from a file.
bool IsTerminalOrPipe(int descriptor) {
  if (::isatty(descriptor) == 1) return true;
  struct stat status;
  return ::fstat(descriptor, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

OutputBuffering PrepareOutputStreams() {
  // A reader that goes away makes a write fail (EPIPE) instead of ending the
  // process, so that only the printing ends.
  std::signal(SIGPIPE, SIG_IGN);
  return IsTerminalOrPipe(STDOUT_FILENO) ? OutputBuffering::kLine : OutputBuffering::kFull;
}

}  // namespace vorl
