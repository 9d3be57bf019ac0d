// The watcher of a run. What a message already tells (a stored file, a source
// that did not open, a failure and its number) comes as an event made from
// the message's format and arguments as it is printed, so the summary can
// never disagree with standard output and no routine that prints needs to
// know of it; printed text is never read back, since a name from an article
// can end a message with text that looks like a number of ours. What no
// message tells (blocks found, parts recorded, bytes decoded and filled)
// comes from the hooks. A listener hears each event as it is recorded; a
// message that tells of no event is held back until the next word, to learn
// whether its printer counted it as an error.
//
// Everything here runs on the one thread of decoding, inside the routines
// that call the hooks or print, so nothing here may throw: where memory runs
// short the record notes it (memoryRanShort) and the run goes on.
#include "driver/run_events.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/decode_state.h"
#include "driver/progress_line.h"
#include "driver/run_record.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"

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
  // Draws the progress line and keeps the record for the summary.
  void Start() {
    Record();
    shown_ = true;
    start_ = Clock::now();
    decodeCounter.blocksUntilPoll = kBlocksPerPoll;
  }
  // Keeps the record and hands every event to `listener`.
  void Listen(RunListener* listener) {
    Record();
    listener_ = listener;
  }
  void EndListening() {
    Settle();
    listener_ = nullptr;
  }
  bool on() const { return on_; }
  double Seconds() const {
    return shown_ ? std::chrono::duration<double>(Clock::now() - start_).count() : -1;
  }
  bool shown() const { return shown_; }
  RunRecord& record() { return record_; }

  void Printed(const MessageFields& message) override {
    Settle();
    NoteMark(message);
    RunEvent event;
    if (!EventOfMessage(message, event)) {
      HoldBack(message);
      return;
    }
    if (event.source.empty()) event.source = currentFile_;
    if (event.kind == RunEvent::Kind::kFailure) event.partNumber = blockPart_;
    event.text = WithoutLineEnd(message.text);
    if (event.kind == RunEvent::Kind::kFileStored) event.mark = mark_;
    if (event.kind == RunEvent::Kind::kDuplicate) {
      const MessageField* part = message.Field(0, MessageField::Kind::kInteger);
      if (part != nullptr) event.partNumber = part->integer;
    }
    // A posting completes with the part in hand.
    if (event.kind == RunEvent::Kind::kPostingCompleted) {
      event.partNumber = decodeState.partNumber;
    }
    Hand(event);
  }
  bool KeepsText() const override { return on_; }

  void FileBegun(const char* name, long long filesDone, long long filesInRun) {
    Settle();
    try {
      currentFile_ = name;
    } catch (...) {
      currentFile_.clear();
    }
    filesDone_ = filesDone;
    filesInRun_ = filesInRun;
    // The share read is told of a run of one file, whose length is known.
    sourceSize_ = shown_ && filesInRun == 1 ? RegularFileLength(name) : -1;
    blocksInFile_ = 0;
    notOpenedBefore_ = record_.filesNotOpened;
    filling_ = false;
    ++record_.filesHanded;
    Poll();
  }
  void FileDone() {
    Settle();
    ++filesDone_;
    filling_ = false;
    if (blocksInFile_ != 0 || record_.filesNotOpened != notOpenedBefore_) return;
    try {
      record_.filesWithoutBlock.push_back(currentFile_);
    } catch (...) {
      record_.memoryRanShort = true;
    }
  }
  void SourceOpened(const File* source) { source_ = source; }
  void BlockFound() {
    Settle();
    ++blocksInFile_;
    mark_ = nullptr;
    blockPart_ = 0;
  }
  void BlockDecoding(bool decoding) {
    Settle();
    blockPart_ = decoding ? decodeState.partNumber : 0;
  }
  void Filled(long long filled, long long size) {
    filling_ = filled < size;
    filled_ = filled;
    fillSize_ = size;
    Poll();
  }
  void PartRecorded(const char* partInfoPath, int missing) {
    Settle();
    const DecodeState& state = decodeState;
    RunEvent event;
    event.kind = RunEvent::Kind::kPartRecorded;
    event.source = currentFile_;
    event.name = partInfoPath;
    event.missing = missing;
    event.posting = state.targetPath;
    event.partNumber = state.partNumber;
    event.begin = state.partBegin;
    event.end = state.partEnd;
    event.postingSize = state.fileSize;
    Hand(event);
  }
  void EndLine() {
    if (shown_) EraseStatusLine();
    lineEnded_ = true;
  }

  // Redraws the line when the last drawing is old enough; the first comes at once.
  void Poll() {
    if (!shown_ || lineEnded_) return;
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
    view.sourceSize = source_ != nullptr ? sourceSize_ : -1;
    view.sourceRead = source_ != nullptr ? source_->BytesRead() : 0;
    // The width is asked again for each drawing, so that a terminal made
    // narrower (SIGWINCH) never gets a line or blanks that wrap.
    const int columns = ErrorTerminalColumns();
    try {
      DrawStatusLine(FormatProgressLine(view, columns));
    } catch (...) {
      // No memory for the line: it is drawn at the next chance.
    }
  }

 private:
  void Record() {
    if (on_) return;
    on_ = true;
    WatchPrints(this);
  }
  void Hand(const RunEvent& event) {
    RecordEvent(event, record_);
    if (listener_ != nullptr) listener_->Heard(event);
  }
  // The decoder's checks of a =yend line name the mark they give a file in
  // their messages; the file stored after them carries it.
  void NoteMark(const MessageFields& message) {
    if (message.Is("Corrupt yEnc binary - endsize mismatch (%s%s)\r\n")) {
      mark_ = "size";
    } else if (message.Is("Corrupt yEnc binary - CRC mismatch (%s%s)\r\n")) {
      mark_ = "crc";
    } else if (message.Is("Corrupt yEnc binary - size mismatch (%s%s)\r\n")) {
      mark_ = "len";
    }
  }
  static std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  }
  // A message that tells of no event is a failure when it is counted as an
  // error, which its printer does just after it: it waits for the next word.
  void HoldBack(const MessageFields& message) {
    if (!on_) return;
    const std::string_view text = WithoutLineEnd(message.text);
    heldLength_ = text.size();
    std::memcpy(held_, text.data(), heldLength_);
    holding_ = true;
    errorsBeforeHeld_ = decodeState.errorCount;
  }
  void Settle() {
    if (!holding_) return;
    holding_ = false;
    if (decodeState.errorCount == errorsBeforeHeld_) return;
    RunEvent event;
    event.kind = RunEvent::Kind::kFailure;
    event.source = currentFile_;
    event.partNumber = blockPart_;
    event.text = std::string_view(held_, heldLength_);
    Hand(event);
  }

  bool on_ = false;
  bool shown_ = false;
  const File* source_ = nullptr;
  long long sourceSize_ = -1;
  RunListener* listener_ = nullptr;
  const char* mark_ = nullptr;
  long long blockPart_ = 0;  // the part being decoded, 0 for none or a single part
  char held_[kKeptMessageBytes];
  std::size_t heldLength_ = 0;
  bool holding_ = false;
  std::int32_t errorsBeforeHeld_ = 0;
  bool lineEnded_ = false;
  bool drawnOnce_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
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

}  // namespace

void PollProgress() {
  decodeCounter.blocksUntilPoll = kBlocksPerPoll;
  watch.Poll();
}

void StartWatching() { watch.Start(); }

bool Watching() { return watch.shown(); }

void ListenToRun(RunListener* listener) { watch.Listen(listener); }

void EndListening() { watch.EndListening(); }

void NoteFileBegun(const char* name, long long filesDone, long long filesInRun) {
  if (watch.on()) watch.FileBegun(name, filesDone, filesInRun);
}

void NoteFileDone() {
  if (watch.on()) watch.FileDone();
}

void NoteBlockFound() {
  if (watch.on()) watch.BlockFound();
}

void NoteBlockDecoding(bool decoding) {
  if (watch.on()) watch.BlockDecoding(decoding);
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

double WatchedSeconds() { return watch.Seconds(); }

WatchedSource::WatchedSource(const File& source) {
  if (watch.on()) watch.SourceOpened(&source);
}

WatchedSource::~WatchedSource() {
  if (watch.on()) watch.SourceOpened(nullptr);
}

}  // namespace vorl
