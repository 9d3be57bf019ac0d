/*
 * Fills a RunRecord by hand and compares the text FormatRunReport makes of it, so no decoding is
 * involved. Two tests compare the whole report, which pins the order of its sections and the CR LF
 * line ends; the last one searches only for the phrase given to a code without a meaning.
 */
#include "driver/run_report.h"

#include <gtest/gtest.h>

#include <string>

namespace vorl {
namespace {

TEST(RunReport, OneOfEachInTheSingular) {
  RunRecord record;
  // The report gives files read as handed minus not opened: 2 - 1 = 1.
  record.filesHanded = 2;
  record.filesNotOpened = 1;
  record.filesStored = 1;
  record.partsReceived = 1;
  // The second value is the count of missing ranges. The entry with 0 is finished, so it appears
  // neither in the count nor in the list.
  record.postings = {{"x.bin(900).dec", 1}, {"done.bin(5).dec", 0}};
  record.filesWithoutBlock = {"notes.txt"};
  record.errorNumbers = {2};
  record.reasonCodes = {13};
  EXPECT_EQ(FormatRunReport(record),
            "Summary: 1 file read, 1 file stored, 1 part received.\r\n"
            "1 posting still incomplete, with the part-info file that lists what is missing:\r\n"
            "  x.bin(900).dec (1 range missing)\r\n"
            "1 file held no yEnc block:\r\n"
            "  notes.txt\r\n"
            "Error number 2: No such file or directory\r\n"
            "Tamsel failed (reason: 13): there was no memory for the part\r\n");
}

TEST(RunReport, NothingToTellButTheCountsAndLongListsAreCut) {
  RunRecord record;
  // An untouched record yields the summary line alone: sections with no entries leave out their
  // headings too.
  EXPECT_EQ(FormatRunReport(record),
            "Summary: 0 files read, 0 files stored, 0 parts received.\r\n");

  record.filesHanded = 12;
  // Built by append: GCC 12 at -O3 warns of a false overlap in "f" + std::string.
  for (int i = 0; i < 12; ++i)
    record.filesWithoutBlock.push_back(std::string("f").append(std::to_string(i)));
  record.memoryRanShort = true;
  std::string expected =
      "Summary: 12 files read, 0 files stored, 0 parts received.\r\n12 files held no yEnc "
      "block:\r\n";
  // A list stops after ten names and the rest become a count: 12 - 10 gives "and 2 more".
  for (int i = 0; i < 10; ++i)
    expected.append("  ").append(record.filesWithoutBlock[i]).append("\r\n");
  expected += "  and 2 more\r\n(Memory ran short: this summary leaves some out.)\r\n";
  EXPECT_EQ(FormatRunReport(record), expected);
}

TEST(RunReport, EveryReasonCodeOfTheDecoderHasAMeaning) {
  for (const int reason : {1, 2, 3, 6, 7, 11, 12, 13}) {
    RunRecord record;
    record.reasonCodes = {reason};
    const std::string report = FormatRunReport(record);
    EXPECT_EQ(report.find("no reason of this program"), std::string::npos) << report;
  }
  // Code 4 is the counter-check: it must produce the very phrase the loop looks for, or the loop
  // would pass even if the wording had changed.
  RunRecord record;
  record.reasonCodes = {4};
  EXPECT_NE(FormatRunReport(record).find("(reason: 4): no reason of this program"),
            std::string::npos);
}

}  // namespace
}  // namespace vorl
