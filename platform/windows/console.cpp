#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vorl {
namespace {

bool outputFailed = false;
// The C runtime of Windows buffers a stream fully even when asked for line
// buffering (_IOLBF), so a line-buffered standard output is flushed here after
// each message instead: every message ends its line.
bool flushEachMessage = false;
PrintWatcher* watcher = nullptr;

bool IsTerminalOrPipe(DWORD standardHandle) {
  const DWORD type = GetFileType(GetStdHandle(standardHandle));
  // A console is a character device; so is NUL, which nobody reads.
  if (type == FILE_TYPE_CHAR) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
  }
  return type == FILE_TYPE_PIPE;
}

// Notes a failed write: the stream keeps its error flag once a write failed.
void CheckOutput() {
  if (std::ferror(stdout) != 0) outputFailed = true;
}

void EndMessage() {
  if (flushEachMessage && !outputFailed) std::fflush(stdout);
  CheckOutput();
}

void WriteOutput(const char* text, std::size_t length) {
  if (outputFailed) return;
  std::fwrite(text, 1, length, stdout);
  EndMessage();
}

// With a watcher, the message is formatted once into memory, so that the
// watcher sees exactly the bytes that are written.
[[gnu::format(printf, 1, 0)]] void PrintWatched(const char* format, va_list arguments) {
  char local[1024];
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(local, sizeof local, format, arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  const auto size = static_cast<std::size_t>(length);
  char* text = local;
  if (size >= sizeof local) {
    text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) {
      // No memory for the copy: the message still goes out, unwatched.
      watcher->BeforePrint();
      if (!outputFailed) std::vfprintf(stdout, format, again);
      EndMessage();
      va_end(again);
      return;
    }
    std::vsnprintf(text, size + 1, format, again);
  }
  va_end(again);
  watcher->BeforePrint();
  WriteOutput(text, size);
  watcher->Printed(text, size);
  if (text != local) std::free(text);
}

}  // namespace

void PrepareStandardOutput() {
  // Text mode would turn each "\n" of a message into "\r\n", so that every
  // CR LF the program prints would reach the reader as CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A reader that goes away makes a write fail (EPIPE, EINVAL) with no signal
  // to ignore: the failure ends the printing as on POSIX.
  flushEachMessage = IsTerminalOrPipe(STD_OUTPUT_HANDLE);
}

void Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (watcher != nullptr) {
    PrintWatched(format, arguments);
  } else if (!outputFailed) {
    std::vfprintf(stdout, format, arguments);
    EndMessage();
  }
  va_end(arguments);
}

void FlushOutput() {
  if (outputFailed) return;
  std::fflush(stdout);
  CheckOutput();
}

bool OutputFailed() { return outputFailed; }

void PrintToError(const char* format, ...) {
  if (watcher != nullptr) watcher->BeforeErrorOutput();
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fflush(stderr);
}

void WatchPrints(PrintWatcher* newWatcher) { watcher = newWatcher; }

}  // namespace vorl
