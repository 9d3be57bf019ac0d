// The record of a run and the events it is made of.
#include "driver/run_record.h"

#include <string>
#include <string_view>

#include "driver/run_events.h"

namespace vorl {
namespace {

// The number a failure message ends with, as in "... [reason:%d]\r\n": the
// last field, when the format ends with one of these.
int ErrorNumberOf(const MessageFields& message) {
  // For "Cannot open sourcefile (%s) [reason:%d]\r\n" with 2 as its number, count is 2 and field 1
  // gives 2. A result of 0 means no such ending, or a number that is itself 0.
  for (const std::string_view end : {"[reason:%d]\r\n", "[reason: %d]\r\n", "(code=%d)\r\n"}) {
    if (!message.EndsWith(end)) continue;
    const MessageField* number = message.Field(message.count - 1, MessageField::Kind::kInteger);
    if (number != nullptr) return static_cast<int>(number->integer);
  }
  return 0;
}

// Gives an empty view where the field is absent or not text.
std::string_view TextOf(const MessageFields& message, int index) {
  const MessageField* field = message.Field(index, MessageField::Kind::kText);
  return field != nullptr ? field->text : std::string_view();
}

}  // namespace

// Codes 2 share one case, since two labels of equal value do not compile; its words therefore
// cover both meanings.
const char* ReasonMeaning(int reason) {
  switch (reason) {
    case kReasonEndOfInput:
      return "the block ended early: its file ended, or a =ybegin line came, before its =yend "
             "line";
    case kReasonBadPartLine:  // also kReasonEscapeAtLineEnd
      return "the =ypart line is missing or bad, the part lies outside its file, or a data line "
             "ends with the escape character";
    case kReasonWriteFailed:
      return "writing the decoded file failed";
    case kReasonPartSizeMismatch:
      return "the part's length differs from its =ypart line";
    case kReasonPartTrailerFailed:
      return "the part failed the size or CRC check of its =yend line";
    case kReasonPartTooLong:
      return "the part is longer than its =ypart line allows";
    case kReasonPartWriteFailed:
      return "writing the part into its work file failed";
    case kReasonNoPartMemory:
      return "there was no memory for the part";
    default:
      return "no reason of this program";
  }
}

// Resets `event` even when the answer is false. What the message lacks stays empty here:
// Watch::Printed fills in the source, the text and the part number.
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
    // Field 0 is the part number, so the name is field 1.
    event.name = TextOf(message, 1);
  } else if (message.Is("Cannot open sourcefile (%s) [reason:%d]\r\n")) {
    event.kind = Kind::kSourceNotOpened;
    event.source = TextOf(message, 0);
    event.errorNumber = ErrorNumberOf(message);
  } else if (message.Is("Tamsel failed (reason: %d)\r\n")) {
    const MessageField* reason = message.Field(0, MessageField::Kind::kInteger);
    event.kind = Kind::kFailure;
    // This number is a decoder code, not a system error, so it goes to reasonCode. The format ends
    // in a round bracket, which ErrorNumberOf does not match.
    event.reasonCode = reason != nullptr ? static_cast<int>(reason->integer) : 0;
  } else if (const int number = ErrorNumberOf(message); number != 0) {
    event.kind = Kind::kFailure;
    event.errorNumber = number;
  } else {
    // Watch then holds the message back and makes it a failure if the error count rises.
    return false;
  }
  return true;
}

// Counters rise before anything is allocated, so they stay right when memory runs short; what
// follows the failed allocation is skipped for that event.
void RecordEvent(const RunEvent& event, RunRecord& record) {
  try {
    switch (event.kind) {
      case RunEvent::Kind::kFileStored:
        ++record.filesStored;
        break;
      case RunEvent::Kind::kPostingCompleted:
        ++record.filesStored;
        record.completed.push_back(
            {std::string(event.name), event.partNumber, std::string(event.source)});
        break;
      case RunEvent::Kind::kPartRecorded: {
        ++record.partsReceived;
        // Overwrites the count of the part before, so the map tells the state after the latest
        // part.
        record.postings[std::string(event.name)] = event.missing;
        // The first part creates the shape with partLength -1, no length known yet.
        RunRecord::PostingShape& shape = record.shapes[std::string(event.name)];
        shape.size = event.postingSize;
        // The last part of a posting may be shorter than the others.
        const long long length = event.end - event.begin + 1;
        // With a size of 1200, parts 1-500 and 501-1000 set 500 and keep it, and 1001-1200 is
        // passed over because it reaches the end. A middle part of 400 would make it 0, and 0
        // stays for good.
        if (event.end < event.postingSize && shape.partLength != 0) {
          shape.partLength = shape.partLength < 0 || shape.partLength == length ? length : 0;
        }
        break;
      }
      case RunEvent::Kind::kDuplicate:
        break;
      case RunEvent::Kind::kSourceNotOpened:
        ++record.filesNotOpened;
        // Without a kept copy of the text there is no entry in failures, but the count and the
        // error number are still recorded.
        if (!event.text.empty()) {
          record.failures.emplace_back(std::string(event.source), std::string(event.text));
        }
        break;
      case RunEvent::Kind::kFailure:
        if (!event.text.empty()) {
          std::string where(event.source);
          if (event.partNumber > 0)
            where.append(", part ").append(std::to_string(event.partNumber));
          // Part 3 of a.txt is listed under "a.txt, part 3".
          record.failures.emplace_back(std::move(where), std::string(event.text));
        }
        break;
    }
    // Done after the switch, so that failures and unopened sources share it. As sets, both
    // collections keep a repeated number once.
    if (event.errorNumber != 0) record.errorNumbers.insert(event.errorNumber);
    if (event.kind == RunEvent::Kind::kFailure && event.reasonCode != 0) {
      record.reasonCodes.insert(event.reasonCode);
    }
  } catch (...) {
    // Nothing may escape into the decoding routines; the flag tells the summary that the record is
    // incomplete.
    record.memoryRanShort = true;
  }
}

}  // namespace vorl
