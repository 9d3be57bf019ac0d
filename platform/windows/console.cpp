// The standard streams and the console window on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/os.h"
#include "platform/windows/win32.h"

namespace vorl {
namespace {

void (*eraseOnInterrupt)() = nullptr;

HANDLE HandleOf(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console, as opposed to a file, a pipe or the NUL device.
bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

bool IsConsoleOrPipe(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  // A console is a character device; so is NUL, which nobody reads.
  if (type == FILE_TYPE_CHAR) return IsConsole(handle);
  return type == FILE_TYPE_PIPE;
}

// Runs on a thread of its own when Ctrl+C, Ctrl+Break or the closing of the
// console comes; FALSE hands the event on to the default handler, which ends
// the process.
BOOL WINAPI EraseOnControl(DWORD) {
  if (eraseOnInterrupt != nullptr) eraseOnInterrupt();
  return FALSE;
}

}  // namespace

// The program's files are opened as handles, never as the C runtime's
// descriptors, so a closed stream cannot hand its number to one of them, as on
// POSIX. A stream without a handle is opened onto NUL all the same, so that
// writes to it succeed into nothing instead of failing.
void OpenClosedStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (_get_osfhandle(descriptor) >= 0) continue;
    (void)std::freopen("NUL", descriptor == 0 ? "rb" : "wb", streams[descriptor]);
  }
}

OutputBuffering ReadyStandardStreams() {
  // Text mode would turn each "\n" of a message into "\r\n", so that every
  // CR LF the program prints would reach the reader as CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A reader that goes away makes a write fail (EPIPE, EINVAL) with no signal
  // to ignore: the failure ends the printing as on POSIX. The C runtime of
  // Windows buffers a stream fully even when asked for line buffering
  // (_IOLBF), so a terminal or a pipe gets a flush after each message instead:
  // every message ends its line.
  return IsConsoleOrPipe(GetStdHandle(STD_OUTPUT_HANDLE)) ? OutputBuffering::kFlushEachMessage
                                                          : OutputBuffering::kFull;
}

bool StreamIsTerminal(StandardStream stream) { return IsConsole(HandleOf(stream)); }

bool OutputIsPipeOrSocket() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
}

int ErrorWindowColumns() {
  CONSOLE_SCREEN_BUFFER_INFO information;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &information)) return 0;
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

int WriteAllToError(const char* bytes, std::size_t length) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (length > 0) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(length < (1u << 20) ? length : (1u << 20));
    if (!WriteFile(error, bytes, count, &written, nullptr)) return windows::LastErrno();
    if (written == 0) return EIO;
    bytes += written;
    length -= written;
  }
  return 0;
}

void CallOnInterrupt(void (*erase)()) {
  eraseOnInterrupt = erase;
  SetConsoleCtrlHandler(EraseOnControl, TRUE);
}

}  // namespace vorl
