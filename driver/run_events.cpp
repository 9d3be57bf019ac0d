// The watcher of a run. Counts that a message already tells (a stored file, a
// source that did not open, an error number) are read from the message as it
// is printed, so the summary can never disagree with standard output and no
// routine that prints needs to know of it; what no message tells (blocks
// found, parts recorded, bytes decoded and filled) comes from the hooks.
//
// Everything here runs on the one thread of decoding, inside the routines
// that call the hooks or print, so nothing here may throw: where memory runs
// short the record notes it (memoryRanShort) and the run goes on.
#include "driver/run_events.h"

#include <chrono>
#include <string_view>

#include "driver/decode_state.h"
#include "driver/progress_line.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace vorl {

DecodeCounter decodeCounter;

namespace {

using Clock = std::chrono::steady_clock;
// 1 MiB decoded between two looks at the clock: some thousand a second at
// full speed, each a few nanoseconds.
constexpr long long kBlocksPerPoll = 256;
// At most four redraws a second.
constexpr Clock::duration kRedrawInterval = std::chrono::milliseconds(250);

class Watch final : public PrintWatcher {
 public:
  void Start() {
    on_ = true;
    eraseBeforeMessages_ = OutputIsTerminal();
    start_ = Clock::now();
    decodeCounter.blocksUntilPoll = kBlocksPerPoll;
    WatchPrints(this);
  }
  bool on() const { return on_; }
  RunRecord& record() { return record_; }

  void BeforePrint() override {
    if (eraseBeforeMessages_) line_.Erase();
  }
  void Printed(const char* text, std::size_t length) override {
    ReadMessage(text, length, record_);
  }
  // Whatever else goes to standard error starts on an empty row.
  void BeforeErrorOutput() override { line_.Erase(); }

  void FileBegun(const char* name, long long filesDone, long long filesInRun) {
    try {
      currentFile_ = name;
    } catch (...) {
      currentFile_.clear();
    }
    filesDone_ = filesDone;
    filesInRun_ = filesInRun;
    blocksInFile_ = 0;
    notOpenedBefore_ = record_.filesNotOpened;
    filling_ = false;
    ++record_.filesHanded;
    Poll();
  }
  void FileDone() {
    ++filesDone_;
    filling_ = false;
    if (blocksInFile_ != 0 || record_.filesNotOpened != notOpenedBefore_) return;
    try {
      record_.filesWithoutBlock.push_back(currentFile_);
    } catch (...) {
      record_.memoryRanShort = true;
    }
  }
  void BlockFound() { ++blocksInFile_; }
  void Filled(long long filled, long long size) {
    filling_ = filled < size;
    filled_ = filled;
    fillSize_ = size;
    Poll();
  }
  void PartRecorded(const char* partInfoPath, int missing) {
    ++record_.partsReceived;
    try {
      record_.postings[partInfoPath] = missing;
    } catch (...) {
      record_.memoryRanShort = true;
    }
  }
  void EndLine() {
    line_.Erase();
    lineEnded_ = true;
  }

  // Redraws the line when the last drawing is old enough; the first comes at once.
  void Poll() {
    if (!on_ || lineEnded_) return;
    const Clock::time_point now = Clock::now();
    if (drawnOnce_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    drawnOnce_ = true;
    ProgressView view;
    view.filesDone = filesDone_;
    view.filesInRun = filesInRun_;
    view.currentFile = currentFile_;
    view.decodedBytes = decodeCounter.bytes;
    view.seconds = std::chrono::duration<double>(now - start_).count();
    view.filling = filling_;
    view.filled = filled_;
    view.fillSize = fillSize_;
    view.fillName = decodeState.targetPath;
    try {
      line_.Draw(FormatProgressLine(view, ErrorTerminalColumns()));
    } catch (...) {
      // No memory for the line: it is drawn at the next chance.
    }
  }

 private:
  bool on_ = false;
  bool eraseBeforeMessages_ = false;
  bool lineEnded_ = false;
  bool drawnOnce_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  ProgressLine line_;
  RunRecord record_;
  std::string currentFile_;
  long long filesDone_ = 0;
  long long filesInRun_ = 0;
  long long blocksInFile_ = 0;
  long long notOpenedBefore_ = 0;
  bool filling_ = false;
  long long filled_ = 0;
  long long fillSize_ = 0;
};

Watch watch;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The number that `text` ends with between `open` and `close`, as in
// "... [reason: 2]": true and `number` when the bytes between are an optional
// minus and digits.
bool NumberAtEnd(std::string_view text, std::string_view open, char close, int& number) {
  if (text.empty() || text.back() != close) return false;
  const std::size_t at = text.rfind(open);
  if (at == std::string_view::npos) return false;
  std::string_view digits = text.substr(at + open.size());
  digits.remove_suffix(1);
  const bool negative = StartsWith(digits, "-");
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return false;
  int value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + (digit - '0');
  }
  number = negative ? -value : value;
  return true;
}

}  // namespace

void ReadMessage(const char* text, std::size_t length, RunRecord& record) {
  std::string_view message(text, length);
  if (message.size() >= 2 && message.substr(message.size() - 2) == "\r\n") {
    message.remove_suffix(2);
  }
  if (StartsWith(message, "Decoded:  ") || StartsWith(message, "Decoded multipart --> ")) {
    ++record.filesStored;
  } else if (StartsWith(message, "Cannot open sourcefile (")) {
    ++record.filesNotOpened;
  }
  int number = 0;
  try {
    if (StartsWith(message, "Tamsel failed (reason: ")) {
      if (NumberAtEnd(message, "(reason: ", ')', number)) record.reasonCodes.insert(number);
    } else if (NumberAtEnd(message, "[reason:", ']', number) ||
               NumberAtEnd(message, "[reason: ", ']', number) ||
               NumberAtEnd(message, "(code=", ')', number)) {
      record.errorNumbers.insert(number);
    }
  } catch (...) {
    record.memoryRanShort = true;
  }
}

void PollProgress() {
  decodeCounter.blocksUntilPoll = kBlocksPerPoll;
  watch.Poll();
}

void StartWatching() { watch.Start(); }

bool Watching() { return watch.on(); }

void NoteFileBegun(const char* name, long long filesDone, long long filesInRun) {
  if (watch.on()) watch.FileBegun(name, filesDone, filesInRun);
}

void NoteFileDone() {
  if (watch.on()) watch.FileDone();
}

void NoteBlockFound() {
  if (watch.on()) watch.BlockFound();
}

void NoteFilled(long long filled, long long size) {
  if (watch.on()) watch.Filled(filled, size);
}

void NotePartRecorded(const char* partInfoPath, int missing) {
  if (watch.on() && missing >= 0) watch.PartRecorded(partInfoPath, missing);
}

void EndProgressLine() {
  if (watch.on()) watch.EndLine();
}

const RunRecord& WatchedRun() { return watch.record(); }

}  // namespace vorl
