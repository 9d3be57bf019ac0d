/*
 * Checks how printed messages become run events and how those events add up in a RunRecord. The
 * helpers pass a format and its arguments through FormatMessage with a sink that drops the text,
 * so what counts is the MessageFields it fills. EventOfMessage turns those fields into a RunEvent,
 * or returns false when the message makes none, and RecordEvent adds the event to the record. Some
 * tests compare the record at the end of that path, some the event in the middle, and one builds
 * its events by hand.
 */
#include "driver/run_events.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "driver/run_record.h"

namespace vorl {
namespace {

class Discard final : public MessageSink {
 public:
  void Write(const char*, std::size_t) override {}
};

// Records the message that Print would print with `format` and its arguments.
[[gnu::format(printf, 2, 3)]] void Record(RunRecord& record, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Discard sink;
  MessageFields message;
  FormatMessage(sink, message, false, format, arguments);
  va_end(arguments);
  // A message may make no event, as "Complete multipart" does; the record then stays as it was.
  RunEvent event;
  if (EventOfMessage(message, event)) RecordEvent(event, record);
}

// The fields of a record that ExpectRecord compares. What a case leaves out stays zero or empty,
// so {0, 1, {2}, {}} means one source not opened, with error number 2.
struct Expected {
  long long stored = 0;
  long long notOpened = 0;
  std::set<int> errorNumbers;
  std::set<int> reasonCodes;
};

void ExpectRecord(const RunRecord& record, const Expected& expected) {
  EXPECT_EQ(record.filesStored, expected.stored);
  EXPECT_EQ(record.filesNotOpened, expected.notOpened);
  EXPECT_EQ(record.errorNumbers, expected.errorNumbers);
  EXPECT_EQ(record.reasonCodes, expected.reasonCodes);
}

// A case passes a lambda, not a format and arguments, so that each format stands as a literal in a
// call to Record, where the compiler can check it against its arguments.
TEST(RunEvents, MessagesCountStoredFilesSourcesNotOpenedAndTheirNumbers) {
  // Each message is formatted as the program formats it; the record learns
  // from its format and arguments.
  const auto check = [](const char* what, const Expected& expected, auto print) {
    SCOPED_TRACE(what);
    RunRecord record;
    print(record);
    ExpectRecord(record, expected);
  };
  check("stored", {1, 0, {}, {}},
        [](RunRecord& r) { Record(r, "Decoded:  %s --> %s\r\n", "a.txt", "a.bin"); });
  check("posting", {1, 0, {}, {}},
        [](RunRecord& r) { Record(r, "Decoded multipart --> %s\r\n", "./x.bin"); });
  // Neither a part nor the completion of a posting counts as a stored file; a posting's file is
  // counted by "Decoded multipart" above.
  check("part", {},
        [](RunRecord& r) { Record(r, "Part#%3d: %s --> %s\r\n", 1, "a.txt", "x.bin"); });
  check("complete", {}, [](RunRecord& r) { Record(r, "Complete multipart --> %s\r\n", "x.bin"); });
  // Only a source that cannot be opened raises notOpened. The failures to create, replace, write
  // and seek below give their number alone.
  check("not opened", {0, 1, {2}, {}}, [](RunRecord& r) {
    Record(r, "Cannot open sourcefile (%s) [reason:%d]\r\n", "./a.txt", 2);
  });
  check("target", {0, 0, {36}, {}}, [](RunRecord& r) {
    Record(r, "Cannot create target file (%s) [reason: %d]\r\n", "x.bin", 36);
  });
  check("part-info", {0, 0, {28}, {}}, [](RunRecord& r) {
    Record(r, "AddPart: Cannot replace part-info file (%s) [reason: %d]\r\n", "x(9).dec", 28);
  });
  check("write", {0, 0, {5}, {}},
        [](RunRecord& r) { Record(r, "Error in writing decoded file (code=%d)\r\n", 5); });
  check("seek", {0, 0, {22}, {}},
        [](RunRecord& r) { Record(r, "Cannot write a part (fseek failed) [reason:%d]\r\n", 22); });
  // The decoder's own reason goes to reasonCodes, so 7 is not taken for a system error number.
  check("decoder", {0, 0, {}, {7}},
        [](RunRecord& r) { Record(r, "Tamsel failed (reason: %d)\r\n", 7); });
}

// The names hold text like "(code=28" and "[reason:9", which would pass for a number if the
// printed line were searched. Both sets must stay empty, and only the "Decoded:" message counts.
TEST(RunEvents, TextInNamesCannotForgeANumber) {
  RunRecord record;
  Record(record, "'name=' not found in =ybegin line. (%s)\r\n", "=ybegin line=128 size=3 (code=28");
  Record(record, "Corrupt part-info file (%s)\r\n", "1,[reason:9");
  Record(record, "'size=' not found in =ybegin line. (%s)\r\n", "=ybegin name=x [reason: 4]");
  Record(record, "Decoded:  %s --> %s\r\n", "[reason:3].txt", "x(code=4).bin");
  Record(record, "Tamsel successful\r\n");
  ExpectRecord(record, {1, 0, {}, {}});
}

// Sources are counted per message but numbers are kept as sets: two failures with 2 give notOpened
// 2 and a single 2, and the reasons 1, 1, 13 give {1, 13}.
TEST(RunEvents, NumbersAreGatheredOnceEach) {
  RunRecord record;
  Record(record, "Cannot open sourcefile (%s) [reason:%d]\r\n", "a", 2);
  Record(record, "Cannot open sourcefile (%s) [reason:%d]\r\n", "b", 2);
  Record(record, "Error in writing decoded file (code=%d)\r\n", 28);
  for (const int reason : {1, 1, 13}) Record(record, "Tamsel failed (reason: %d)\r\n", reason);
  ExpectRecord(record, {0, 2, {2, 28}, {1, 13}});
}

// The event of the message that `format` and its arguments make.
[[gnu::format(printf, 2, 3)]] bool EventOf(RunEvent& event, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Discard sink;
  // Each call fills this same object, so an event's views hold only until the next call; check one
  // event before making another.
  static MessageFields message;  // the event's views point into it
  FormatMessage(sink, message, false, format, arguments);
  va_end(arguments);
  return EventOfMessage(message, event);
}

TEST(RunEvents, EventsCarryTheirSourceNameMessageAndNumbers) {
  RunEvent event;
  ASSERT_TRUE(EventOf(event, "Decoded:  %s --> %s\r\n", "a.txt", "./a.bin"));
  EXPECT_EQ(event.kind, RunEvent::Kind::kFileStored);
  EXPECT_EQ(event.source, "a.txt");
  EXPECT_EQ(event.name, "./a.bin");
  ASSERT_TRUE(EventOf(event, "Cannot open sourcefile (%s) [reason:%d]\r\n", "b.txt", 13));
  EXPECT_EQ(event.kind, RunEvent::Kind::kSourceNotOpened);
  EXPECT_EQ(event.source, "b.txt");
  EXPECT_EQ(event.errorNumber, 13);
  ASSERT_TRUE(EventOf(event, "Part#%3d duplicate for finished %s \r\n", 2, "x.bin"));
  EXPECT_EQ(event.kind, RunEvent::Kind::kDuplicate);
  EXPECT_EQ(event.name, "x.bin");
  ASSERT_TRUE(EventOf(event, "Tamsel failed (reason: %d)\r\n", 6));
  EXPECT_EQ(event.kind, RunEvent::Kind::kFailure);
  EXPECT_EQ(event.reasonCode, 6);
  // The event object is reused and held 13 two messages ago, so the 0 shows that old numbers do
  // not linger.
  EXPECT_EQ(event.errorNumber, 0);
  EXPECT_EQ(event.message, "Tamsel failed (reason: %d)\r\n");
  EXPECT_FALSE(EventOf(event, "Complete multipart --> %s\r\n", "x.bin"));
}

// The name is the key of postings, and a later event replaces the count: p.bin goes from 2 to 0
// and stays listed, while each event adds one to partsReceived.
TEST(RunEvents, PartsRecordedKeepWhatIsMissingPerPosting) {
  RunRecord record;
  RunEvent event;
  event.kind = RunEvent::Kind::kPartRecorded;
  event.name = "p.bin(900).dec";
  event.missing = 2;
  RecordEvent(event, record);
  event.missing = 0;
  RecordEvent(event, record);
  event.name = "q.bin(10).dec";
  event.missing = 1;
  RecordEvent(event, record);
  EXPECT_EQ(record.partsReceived, 3);
  EXPECT_EQ(record.postings,
            (std::map<std::string, int>{{"p.bin(900).dec", 0}, {"q.bin(10).dec", 1}}));
}

}  // namespace
}  // namespace vorl
