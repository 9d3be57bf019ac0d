// The watcher of a run. What a message already tells (a stored file, a source
// that did not open, a failure and its number) comes as an event made from
// the message's format and arguments as it is printed, so the summary can
// never disagree with standard output and no routine that prints needs to
// know of it; printed text is never read back, since a name from an article
// can end a message with text that looks like a number of ours. What no
// message tells (blocks found, parts recorded, bytes decoded and filled)
// comes from the hooks.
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
    // An interrupted run leaves no line behind.
    EraseLineOnInterrupt(line_.shownColumns());
  }
  bool on() const { return on_; }
  RunRecord& record() { return record_; }

  void BeforePrint() override {
    if (eraseBeforeMessages_) line_.Erase(ErrorTerminalColumns());
  }
  void Printed(const MessageFields& message) override {
    RunEvent event;
    if (!EventOfMessage(message, event)) return;
    if (event.source.empty()) event.source = currentFile_;
    RecordEvent(event, record_);
  }
  // Whatever else goes to standard error starts on an empty row.
  void BeforeErrorOutput() override { line_.Erase(ErrorTerminalColumns()); }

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
    RunEvent event;
    event.kind = RunEvent::Kind::kPartRecorded;
    event.name = partInfoPath;
    event.missing = missing;
    RecordEvent(event, record_);
  }
  void EndLine() {
    line_.Erase(ErrorTerminalColumns());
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
    // The width is asked again for each drawing, so that a terminal made
    // narrower (SIGWINCH) never gets a line or blanks that wrap.
    const int columns = ErrorTerminalColumns();
    try {
      line_.Draw(FormatProgressLine(view, columns), columns);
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

// The number a failure message ends with, as in "... [reason:%d]\r\n": the
// last field, when the format ends with one of these.
int ErrorNumberOf(const MessageFields& message) {
  for (const std::string_view end : {"[reason:%d]\r\n", "[reason: %d]\r\n", "(code=%d)\r\n"}) {
    if (!message.EndsWith(end)) continue;
    const MessageField* number = message.Field(message.count - 1, MessageField::Kind::kInteger);
    if (number != nullptr) return static_cast<int>(number->integer);
  }
  return 0;
}

std::string_view TextOf(const MessageFields& message, int index) {
  const MessageField* field = message.Field(index, MessageField::Kind::kText);
  return field != nullptr ? field->text : std::string_view();
}

}  // namespace

bool EventOfMessage(const MessageFields& message, RunEvent& event) {
  event = RunEvent();
  event.message = message.format;
  using Kind = RunEvent::Kind;
  if (message.Is("Decoded:  %s --> %s\r\n")) {
    event.kind = Kind::kFileStored;
    event.source = TextOf(message, 0);
    event.name = TextOf(message, 1);
  } else if (message.Is("Decoded multipart --> %s\r\n")) {
    event.kind = Kind::kPostingCompleted;
    event.name = TextOf(message, 0);
  } else if (message.Is("Part#%3d duplicate for finished %s \r\n")) {
    event.kind = Kind::kDuplicate;
    event.name = TextOf(message, 1);
  } else if (message.Is("Cannot open sourcefile (%s) [reason:%d]\r\n")) {
    event.kind = Kind::kSourceNotOpened;
    event.source = TextOf(message, 0);
    event.errorNumber = ErrorNumberOf(message);
  } else if (message.Is("Tamsel failed (reason: %d)\r\n")) {
    const MessageField* reason = message.Field(0, MessageField::Kind::kInteger);
    event.kind = Kind::kFailure;
    event.reasonCode = reason != nullptr ? static_cast<int>(reason->integer) : 0;
  } else if (const int number = ErrorNumberOf(message); number != 0) {
    event.kind = Kind::kFailure;
    event.errorNumber = number;
  } else {
    return false;
  }
  return true;
}

void RecordEvent(const RunEvent& event, RunRecord& record) {
  try {
    switch (event.kind) {
      case RunEvent::Kind::kFileStored:
      case RunEvent::Kind::kPostingCompleted:
        ++record.filesStored;
        break;
      case RunEvent::Kind::kPartRecorded:
        ++record.partsReceived;
        record.postings[std::string(event.name)] = event.missing;
        break;
      case RunEvent::Kind::kDuplicate:
        break;
      case RunEvent::Kind::kSourceNotOpened:
        ++record.filesNotOpened;
        break;
      case RunEvent::Kind::kFailure:
        break;
    }
    if (event.errorNumber != 0) record.errorNumbers.insert(event.errorNumber);
    if (event.kind == RunEvent::Kind::kFailure && event.reasonCode != 0) {
      record.reasonCodes.insert(event.reasonCode);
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
