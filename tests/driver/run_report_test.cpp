/*
 * Fills RunRecord objects by hand and checks the text that FormatRunReport makes of them, so
 * nothing is decoded here. Some tests compare the whole report, which also fixes the order of its
 * sections and the singular and plural forms. Others search it for one phrase, so that they do not
 * depend on the rest of the text.
 */
#include "driver/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorl {
namespace {

TEST(RunReport, OneOfEachInTheSingular) {
  RunRecord record;
  // Files read are those handed over less those not opened: 2 - 1 gives "1 file read".
  record.filesHanded = 2;
  record.filesNotOpened = 1;
  record.filesStored = 1;
  record.partsReceived = 1;
  // A posting with 0 missing is complete, so only x.bin is counted and listed. No shape or ranges
  // are recorded for it, so the report gives the number of ranges.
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
  EXPECT_EQ(FormatRunReport(record),
            "Summary: 0 files read, 0 files stored, 0 parts received.\r\n");

  // Twelve names are more than the ten that a list shows: f0 to f9 are printed, then "and 2 more",
  // while the heading still tells all 12.
  record.filesHanded = 12;
  // Built by append: GCC 12 at -O3 warns of a false overlap in "f" + std::string.
  for (int i = 0; i < 12; ++i)
    record.filesWithoutBlock.push_back(std::string("f").append(std::to_string(i)));
  // The note on short memory comes last, after the lists it qualifies.
  record.memoryRanShort = true;
  std::string expected =
      "Summary: 12 files read, 0 files stored, 0 parts received.\r\n12 files held no yEnc "
      "block:\r\n";
  for (int i = 0; i < 10; ++i)
    expected.append("  ").append(record.filesWithoutBlock[i]).append("\r\n");
  expected += "  and 2 more\r\n(Memory ran short: this summary leaves some out.)\r\n";
  EXPECT_EQ(FormatRunReport(record), expected);
}

// Missing data is told in parts where the part-info file's ranges fall on
// the bounds of parts of the length that the posting's parts share.
TEST(RunReport, MissingDataIsToldInPartsWhereThePartsShareALength) {
  struct Case {
    long long partLength;  // as the parts recorded showed it
    std::vector<std::pair<long long, long long>> ranges;
    std::string told;
  };
  // Ranges count from 1 and include both ends, so with parts of 300 part 2 is 301 to 600. The
  // range 601 to 1000 is parts 3 and 4, since it ends at the 1000 given in the shape below; 500 is
  // neither a multiple of 300 nor that end, so the report falls back to counting ranges.
  const Case cases[] = {
      {300, {{301, 600}}, "part 2"},
      {300, {{1, 300}, {601, 1000}}, "parts 1, 3-4"},  // the last part is shorter
      {300, {{301, 500}}, "1 range"},                  // not on a part's bound
      {300, {{302, 600}}, "1 range"},
      {0, {{301, 600}}, "1 range"},   // the parts differ in length
      {-1, {{301, 600}}, "1 range"},  // only the last part came
      {100, {{101, 200}, {301, 400}, {501, 600}, {701, 800}, {901, 1000}}, "parts 2, 4, 6, 8, 10"},
      {10,
       {{11, 20},
        {31, 40},
        {51, 60},
        {71, 80},
        {91, 100},
        {111, 120},
        {131, 140},
        {151, 160},
        {171, 180},
        {191, 200},
        {211, 230}},
       "parts 2, 4, 6, 8, 10, 12, 14, 16, ... (12 parts)"},
  };
  // The last case above has ten ranges of one part and one of two, 211 to 230, which makes 12
  // parts. The list stops after eight entries and then gives that total, whereas five entries are
  // shown in full.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    RunRecord record;
    record.filesHanded = 1;
    record.partsReceived = 1;
    // The three maps are joined by the name of the part-info file, so the same key must be used in
    // each.
    record.postings = {{"x.bin(1000).dec", static_cast<int>(c.ranges.size())}};
    record.shapes["x.bin(1000).dec"] = {c.partLength, 1000};
    record.missingRanges["x.bin(1000).dec"] = c.ranges;
    const std::string report = FormatRunReport(record);
    EXPECT_NE(report.find("  x.bin(1000).dec (" + c.told + " missing)\r\n"), std::string::npos)
        << report;
  }
}

TEST(RunReport, CompletionsFailuresAndTheTimeAreTold) {
  RunRecord record;
  record.filesHanded = 2;
  record.filesStored = 1;
  record.partsReceived = 2;
  record.completed = {{"pic.bin", 3, "b.txt"}};
  // Control bytes in a source name are shown as "?", here the escape and the bell, so that a name
  // cannot drive the terminal.
  record.failures = {{"a.txt", "Corrupt yEnc binary - CRC mismatch (x(crc=00000001).bin)"},
                     {"a\x1b]0;t\x07.txt", "Tamsel failed (reason: 7)"}};
  // A megabyte is 1,000,000 bytes here, so this reads 2.5 MB; the 1.25 seconds are told with one
  // decimal, as 1.2.
  record.bytesDecoded = 2'500'000;
  record.seconds = 1.25;
  EXPECT_EQ(FormatRunReport(record),
            "Summary: 2 files read, 1 file stored, 2 parts received.\r\n"
            "1 posting completed:\r\n"
            "  pic.bin (completed with part 3 from b.txt)\r\n"
            "2 failures:\r\n"
            "  a.txt: Corrupt yEnc binary - CRC mismatch (x(crc=00000001).bin)\r\n"
            "  a?]0;t?.txt: Tamsel failed (reason: 7)\r\n"
            "In 1.2 s: 2.5 MB decoded.\r\n");
}

// The loop looks for the absence of the fallback text, so the wording of each meaning can change
// without touching this test.
TEST(RunReport, EveryReasonCodeOfTheDecoderHasAMeaning) {
  for (const int reason : {1, 2, 3, 6, 7, 11, 12, 13}) {
    RunRecord record;
    record.reasonCodes = {reason};
    const std::string report = FormatRunReport(record);
    EXPECT_EQ(report.find("no reason of this program"), std::string::npos) << report;
  }
  // A code outside the list must give the fallback text. This also guards the loop above, which
  // would pass for no good reason if that text were reworded.
  RunRecord record;
  record.reasonCodes = {4};
  EXPECT_NE(FormatRunReport(record).find("(reason: 4): no reason of this program"),
            std::string::npos);
}

}  // namespace
}  // namespace vorl
