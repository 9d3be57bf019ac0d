/*
 * Feeds messages, one at a time, to ReadMessage and checks what it adds to a RunRecord: two
 * counters and two sets of numbers. The table test gives each message a fresh record, so every row
 * stands alone. The second test sends six messages into one record, where the counters add up and
 * a repeated number is kept once.
 */
#include "driver/run_events.h"

#include <gtest/gtest.h>

#include <string>

namespace vorl {
namespace {

void Read(const std::string& message, RunRecord& record) {
  ReadMessage(message.data(), message.size(), record);
}

TEST(RunEvents, MessagesCountStoredFilesSourcesNotOpenedAndTheirNumbers) {
  struct Case {
    std::string message;
    long long stored;
    long long notOpened;
    // Numbers from "[reason:N]" and "(code=N)" land here, with or without a space before the
    // number. Those of "Tamsel failed (reason: N)" go to reasonCodes, so the 7 below must not show
    // up as an error number.
    std::set<int> errorNumbers;
    std::set<int> reasonCodes;
  };
  // "Decoded multipart" counts one stored file, while the "Part#" and "Complete multipart"
  // messages add nothing, so parts do not inflate the count.
  const Case cases[] = {
      {"Decoded:  a.txt --> a.bin\r\n", 1, 0, {}, {}},
      {"Decoded multipart --> ./x.bin\r\n", 1, 0, {}, {}},
      {"Part#  1: a.txt --> x.bin\r\n", 0, 0, {}, {}},
      {"Complete multipart --> x.bin\r\n", 0, 0, {}, {}},
      {"Cannot open sourcefile (./a.txt) [reason:2]\r\n", 0, 1, {2}, {}},
      {"Cannot create target file (x.bin) [reason: 36]\r\n", 0, 0, {36}, {}},
      {"AddPart: Cannot replace part-info file (x(9).dec) [reason: 28]\r\n", 0, 0, {28}, {}},
      {"Error in writing decoded file (code=5)\r\n", 0, 0, {5}, {}},
      {"Cannot write a part (fseek failed) [reason:22]\r\n", 0, 0, {22}, {}},
      {"Tamsel failed (reason: 7)\r\n", 0, 0, {}, {7}},
      // A number inside a name is no error number: only the end of a message counts.
      {"Decoded:  [reason:3].txt --> x(code=4).bin\r\n", 1, 0, {}, {}},
      {"Corrupt part-info file (1,[reason:9)\r\n", 0, 0, {}, {}},
      {"'size=' not found in =ybegin line. (=ybegin name=[reason: x])\r\n", 0, 0, {}, {}},
      {"Decoded:  a.txt --> b.bin", 1, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunRecord record;
    Read(c.message, record);
    EXPECT_EQ(record.filesStored, c.stored);
    EXPECT_EQ(record.filesNotOpened, c.notOpened);
    EXPECT_EQ(record.errorNumbers, c.errorNumbers);
    EXPECT_EQ(record.reasonCodes, c.reasonCodes);
  }
}

TEST(RunEvents, NumbersAreGatheredOnceEach) {
  RunRecord record;
  for (const char* message :
       {"Cannot open sourcefile (a) [reason:2]\r\n", "Cannot open sourcefile (b) [reason:2]\r\n",
        "Error in writing decoded file (code=28)\r\n", "Tamsel failed (reason: 1)\r\n",
        "Tamsel failed (reason: 1)\r\n", "Tamsel failed (reason: 13)\r\n"}) {
    Read(message, record);
  }
  // Two sources failed to open, so the counter reads 2 although both gave the number 2, which the
  // set holds once.
  EXPECT_EQ(record.filesNotOpened, 2);
  EXPECT_EQ(record.errorNumbers, (std::set<int>{2, 28}));
  EXPECT_EQ(record.reasonCodes, (std::set<int>{1, 13}));
}

}  // namespace
}  // namespace vorl
