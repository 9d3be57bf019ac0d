// What the driver learns of a run as it goes: the record that the summary
// tells, and the typed events that a listener (the report that --report
// writes) hears, made from the messages as they are printed and from the
// hooks of driver/run_events.h.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_format.h"

namespace vorl {

// What the run has done, as far as the summary tells it.
struct RunRecord {
  long long filesHanded = 0;     // source files handed to AutoDecode
  long long filesNotOpened = 0;  // of them, those that did not open
  long long filesStored = 0;     // decoded files stored under their names
  long long partsReceived = 0;   // parts recorded in their part-info file
  // Part-info file of each posting that received a part, with the number of
  // ranges it listed as missing after the last part.
  std::map<std::string, int> postings;
  std::vector<std::string> filesWithoutBlock;  // sources without a "=ybegin " line
  std::set<int> errorNumbers;                  // of failures that gave one
  std::set<int> reasonCodes;                   // of failures of the decoder
  bool memoryRanShort = false;                 // some of the above is missing
  // Each failure, as the source it came from and its message.
  std::vector<std::pair<std::string, std::string>> failures;
  // Each posting completed: its name, the part whose arrival completed it and
  // that part's source.
  struct Completion {
    std::string name;
    long long partNumber = 0;
    std::string source;
  };
  std::vector<Completion> completed;
  // Part-info file of each posting that received a part: the length its parts
  // share, but for the last (0 where two differ, -1 while only the last came),
  // and the posting's size.
  struct PostingShape {
    long long partLength = -1;
    long long size = 0;
  };
  std::map<std::string, PostingShape> shapes;
  // Filled for the summary at the end: the ranges each incomplete posting's
  // part-info file lists, the bytes decoded and the seconds the run took
  // (-1 where not known).
  std::map<std::string, std::vector<std::pair<long long, long long>>> missingRanges;
  long long bytesDecoded = -1;
  double seconds = -1;
};

// Switches watching on: the progress line on standard error (a terminal),
// which is erased before every message when standard output is a terminal
// too, and the record for the summary, from the events that the messages
// (their formats and arguments) and the hooks tell of.
void StartWatching();

// True after StartWatching.
[[nodiscard]] bool Watching();

// A source file is about to be handed to AutoDecode: `filesDone` of
// `filesInRun` are finished, and `name` is the next.
void NoteFileBegun(const char* name, long long filesDone, long long filesInRun);

// AutoDecode has returned for the file of the last NoteFileBegun.
void NoteFileDone();

// Erases the progress line for good: nothing more is drawn.
void EndProgressLine();

// What the run has done so far.
[[nodiscard]] const RunRecord& WatchedRun();

// Seconds since the progress line was started, or -1 where it was not.
[[nodiscard]] double WatchedSeconds();

// One thing the run did that the summary tells of. The views are valid for
// the call that hands the event on.
struct RunEvent {
  enum class Kind {
    kFileStored,        // a decoded file is stored under `name`, from `source`
    kPostingCompleted,  // a multipart posting is stored under `name`
    kPartRecorded,      // a part is recorded in the part-info file `name`,
                        // which lists `missing` ranges still missing
    kDuplicate,         // a part came again for the finished posting `name`
    kSourceNotOpened,   // `source` did not open: `errorNumber`
    kFailure,           // something failed while `source` was read, as
                        // `message` tells: `reasonCode` of the decoder, or
                        // `errorNumber` of a system call, or both 0
  };
  Kind kind = Kind::kFailure;
  std::string_view source;
  std::string_view name;
  std::string_view message;  // the format of the message that told of it
  int missing = 0;
  int reasonCode = 0;   // 0: none
  int errorNumber = 0;  // 0: none
  // The message as printed, without its line end; empty where the printer
  // kept no copy (it keeps one only while a listener hears the run).
  std::string_view text;
  // kPartRecorded: the posting's target name and the part's range (from 1,
  // both ends included); kPartRecorded, kDuplicate and kPostingCompleted: the
  // part's number; kFailure: the number of the part being decoded, or 0.
  std::string_view posting;
  long long partNumber = 0;
  long long begin = 0;
  long long end = 0;
  long long postingSize = 0;  // kPartRecorded: the posting's whole size
  // kFileStored: why the decoder marked the name, "size", "crc" or "len"
  // (the check of the =yend line that failed), or nullptr for none.
  const char* mark = nullptr;
};

// Hears every event of the run as it happens, in order.
class RunListener {
 public:
  virtual void Heard(const RunEvent& event) = 0;

 protected:
  ~RunListener() = default;
};

// Hands every later event to `listener` (and records the run), drawing
// nothing: the hooks above stay quiet at a terminal unless StartWatching is
// called as well. A message that tells of no event but is counted as an error
// (errorCount rises before the next message, hook or EndListening) comes as a
// kFailure without reason or error number.
void ListenToRun(RunListener* listener);

// Hands on what is still held back (the last message, when it was counted as
// an error), and stops handing events on.
void EndListening();

// The event that a printed message tells of, known by the message's format
// (the program's own constant) and the values of its fields (its arguments),
// so that no text from an article can make one up: true and `event`, or
// false for a message that tells of none.
[[nodiscard]] bool EventOfMessage(const MessageFields& message, RunEvent& event);

// Adds `event` to `record`. Takes memory for names; where there is none,
// notes memoryRanShort and throws nothing.
void RecordEvent(const RunEvent& event, RunRecord& record);

}  // namespace vorl
