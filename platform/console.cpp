#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/output_streams.h"

namespace vorl {
namespace {

bool outputFailed = false;
// Where the C library cannot buffer by lines, each message is flushed here.
bool flushEachMessage = false;
PrintWatcher* watcher = nullptr;

// Notes a failed write: the stream keeps its error flag once a write failed.
void CheckOutput() {
  if (std::ferror(stdout) != 0) outputFailed = true;
}

// Ends one message: every message ends its line, so a line-buffered stream
// would write it out here as well.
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
  switch (PrepareOutputStreams()) {
    case OutputBuffering::kLine:
      std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
      break;
    case OutputBuffering::kFlushEachMessage:
      flushEachMessage = true;
      break;
    case OutputBuffering::kFull:
      break;  // the full buffering that the C library gives it
  }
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
