// The standard streams and the terminal on POSIX systems.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/os.h"

namespace vorl {
namespace {

void (*eraseOnInterrupt)() = nullptr;

int DescriptorOf(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

// Some shells make pipes of sockets; fstat tells both from a file.
bool IsPipeOrSocket(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// Only async-signal-safe calls here: write(2) and raise(3). The handler was
// reset to the default action as it was entered (SA_RESETHAND), and the
// signal is not blocked in it (SA_NODEFER), so raise ends the process.
void EraseAndEnd(int signalNumber) {
  if (eraseOnInterrupt != nullptr) eraseOnInterrupt();
  std::raise(signalNumber);
}

}  // namespace

void OpenClosedStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

OutputBuffering ReadyStandardStreams() {
  // A reader that goes away makes a write fail (EPIPE) instead of ending the
  // process, so that only the printing ends.
  std::signal(SIGPIPE, SIG_IGN);
  const bool seenAtOnce = ::isatty(STDOUT_FILENO) == 1 || IsPipeOrSocket(STDOUT_FILENO);
  return seenAtOnce ? OutputBuffering::kLine : OutputBuffering::kFull;
}

bool StreamIsTerminal(StandardStream stream) { return ::isatty(DescriptorOf(stream)) == 1; }

bool OutputIsPipeOrSocket() { return IsPipeOrSocket(STDOUT_FILENO); }

int ErrorWindowColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

int WriteAllToError(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, length);
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return error;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

void CallOnInterrupt(void (*erase)()) {
  eraseOnInterrupt = erase;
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

}  // namespace vorl
