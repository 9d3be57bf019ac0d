// Standard output: its set-up, the printing of messages and the one routine
// that writes there; the end notice; what the streams are.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/os.h"

namespace vorl {
namespace {

bool outputFailed = false;
// Where the C library cannot buffer by lines, each message is flushed here.
bool flushEachMessage = false;
PrintWatcher* watcher = nullptr;
// Names are shown safely when standard output is a terminal.
bool outputIsTerminal = false;

// Every byte to standard output goes out here, and none once a write there
// has failed: a reader that went away (`vorl '*.txt' | head`) ends only the
// printing.
void WriteOutput(const char* bytes, std::size_t length) {
  if (!outputFailed) std::fwrite(bytes, 1, length, stdout);
}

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

class OutputSink final : public MessageSink {
 public:
  void Write(const char* bytes, std::size_t length) override { WriteOutput(bytes, length); }
};

// A copy of the message for the watcher, cut at kKeptMessageBytes.
class KeepSink final : public MessageSink {
 public:
  explicit KeepSink(char* bytes) : bytes_(bytes) {}
  void Write(const char* bytes, std::size_t length) override {
    const std::size_t room = kKeptMessageBytes - size_;
    const std::size_t taken = length < room ? length : room;
    std::memcpy(bytes_ + size_, bytes, taken);
    size_ += taken;
  }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  char* bytes_;
  std::size_t size_ = 0;
};

// Formats field by field, so that names are shown safely at a terminal and
// the watcher learns the values of the fields from the arguments themselves.
[[gnu::format(printf, 1, 0)]] void PrintByFields(const char* format, va_list arguments) {
  char kept[kKeptMessageBytes];
  KeepSink keep(kept);
  MessageFields keptFields;
  if (watcher != nullptr && watcher->KeepsText()) {
    va_list copy;
    va_copy(copy, arguments);
    FormatMessage(keep, keptFields, false, format, copy);
    va_end(copy);
  }
  OutputSink sink;
  MessageFields fields;
  FormatMessage(sink, fields, outputIsTerminal, format, arguments);
  EndMessage();
  fields.text = std::string_view(kept, keep.size());
  if (watcher != nullptr) watcher->Printed(fields);
}

}  // namespace

void SetUpStandardStreams() {
  OpenClosedStandardStreams();
  outputIsTerminal = OutputIsTerminal();
  switch (ReadyStandardStreams()) {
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
  // The status line shares the terminal with the messages: it goes first.
  if (outputIsTerminal) EraseStatusLine();
  va_list arguments;
  va_start(arguments, format);
  PrintByFields(format, arguments);
  va_end(arguments);
}

void FlushOutput() {
  if (outputFailed) return;
  std::fflush(stdout);
  CheckOutput();
}

void WatchPrints(PrintWatcher* newWatcher) { watcher = newWatcher; }

// A console has no message box: the notice comes last, on standard error, so
// that standard output stays exactly the program's report.
void ShowEndNotice(NoticeKind /*kind*/, const char* title, const char* text) {
  FlushOutput();
  PrintToError("%s: %s\r\n", title, text);
}

bool ErrorIsTerminal() { return StreamIsTerminal(StandardStream::kError); }

bool OutputIsTerminal() { return StreamIsTerminal(StandardStream::kOutput); }

bool OutputIsPipe() { return OutputIsPipeOrSocket(); }

int ErrorTerminalColumns() {
  const int columns = ErrorWindowColumns();
  return columns > 0 ? columns : 80;
}

}  // namespace vorl
