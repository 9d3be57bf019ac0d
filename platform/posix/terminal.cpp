#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace vorl {
namespace {

const volatile std::sig_atomic_t* erasedColumns = nullptr;

// Only async-signal-safe calls here: write(2) and raise(3). The handler was
// reset to the default action as it was entered (SA_RESETHAND), and the
// signal is not blocked in it (SA_NODEFER), so raise ends the process.
void EraseAndEnd(int signalNumber) {
  const std::sig_atomic_t columns = erasedColumns != nullptr ? *erasedColumns : 0;
  if (columns > 0) EraseErrorLine(static_cast<std::size_t>(columns));
  std::raise(signalNumber);
}

}  // namespace

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool OutputIsPipe() {
  struct stat status;
  return ::fstat(STDOUT_FILENO, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

int ErrorTerminalColumns() {
  winsize size{};
  // The call can succeed and still report 0 columns; that gives 80 too.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void EraseLineOnInterrupt(const volatile std::sig_atomic_t* columns) {
  erasedColumns = columns;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction was;
    // A signal ignored (nohup) or handled by someone else stays as it is.
    if (::sigaction(signalNumber, nullptr, &was) != 0 || was.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = EraseAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void WriteToErrorTerminal(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace vorl
