// Multipart postings assembled on disk: the work file and its part-info file,
// parts in any order over several source files and runs, completion, and the
// parts that are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::EncodeLines;
using test::EncodeMultipart;
using test::EncodePart;
using test::ReferenceCrc32;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// Both positions are 1-based and inclusive, like begin= and end= of a =ypart line, so Slice(whole,
// 1001, 2000) becomes substr(1000, 1000). A begin of 0 would wrap to a huge offset and make substr
// throw; callers pass 1 or more.
std::string Slice(const std::string& whole, std::size_t begin, std::size_t end) {
  return whole.substr(begin - 1, end - begin + 1);
}

// A lone middle part shows both sides of the bookkeeping. The .dec file lists the ranges still
// missing, in ascending order and with inclusive ends, not those that arrived. The .tmp file has
// the full length of 5000 from the start, so the part can be written at its final offset.
TEST(Multipart, FirstPartCreatesTheWorkFilesAndRecordsItsRange) {
  const std::string whole = SeededBytes(5000, 41);
  const std::string source = EncodePart(whole, "x.bin", 2, 1001, 2000);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "Part#  2: a.txt --> x.bin\r\n",
       "",
       0,
       {{"a.txt", source},
        {"x.bin(5000).dec", "1,1000\r\n2001,5000\r\n"},
        {"x.bin(5000).tmp", Unfilled(1000) + Slice(whole, 1001, 2000) + Unfilled(3000)}}});
}

// The debug lines of one good part `block` from its trigger line to "Tamsel successful".
std::string GoodPartDebugLines(const std::string& block, long long begin, long long end,
                               std::uint32_t crc) {
  // The block must be one whole part: its first line is =ybegin, its second =ypart, its last
  // =yend, and everything between is encoded data.
  const std::vector<std::string> lines = SplitLines(block);
  std::string out = "\r\nTrigger: " + lines[0] + "\r\nDesFileName = (x.bin)\r\n";
  out += "Brannock started...\r\n=ypart-line:  " + lines[1] + "\r\n";
  out += "part-begin: " + std::to_string(begin) + "\r\npart-end  : " + std::to_string(end) + "\r\n";
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    // Only a data line shorter than the full 128 characters is announced this way. Escapes can
    // make a full line longer than 128, so the test is "less than" and not "other than".
    if (lines[i].size() < 128) out += "Last line.\r\n";
  }
  // Both ends belong to the part, hence the + 1: 101 to 300 gives 200 bytes.
  const std::string size = std::to_string(end - begin + 1);
  out += "Endline (" + size + " bytes): " + lines.back() + "\r\n";
  // The same value stands in both places because the helper describes a part whose check succeeds.
  out += "Included CRC: $" + Hex8(crc) + " - calculated CRC: $" + Hex8(crc) + "\r\n";
  // The program reports a 0-based file offset here, while the part-begin line above keeps the
  // 1-based number: begin 101 appears as start 100.
  out += "Write part to target file (start: " + std::to_string(begin - 1) + ", size: " + size +
         ")\r\n";
  out += "Tamsel successful\r\n";
  return out;
}

// The switch /a turns on the step-by-step output. Both parts come from one source, and the second
// closes the posting, so it is announced by the two completion lines instead of a "Part#  2" line.
// The paths start with "./" because the target name takes over the directory part of the source as
// it was given.
TEST(Multipart, DebugModeReportsEveryStepOfTwoParts) {
  const std::string whole = SeededBytes(300, 42);
  const std::string first = EncodePart(whole, "x.bin", 1, 1, 100);
  const std::string second = EncodePart(whole, "x.bin", 2, 101, 300);
  const std::string source = first + second;
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(
      RunVorl({"./a.txt", "/a"}, dir.path()), dir,
      {kBanner + GoodPartDebugLines(first, 1, 100, ReferenceCrc32(Slice(whole, 1, 100))) +
           "AddPart (./x.bin(300).dec) [1 - 100]\r\n" + "Part#  1: ./a.txt --> ./x.bin\r\n" +
           GoodPartDebugLines(second, 101, 300, ReferenceCrc32(Slice(whole, 101, 300))) +
           "AddPart (./x.bin(300).dec) [101 - 300]\r\n" + "Complete multipart --> ./x.bin\r\n" +
           "Decoded multipart --> ./x.bin\r\n",
       kInfoNotice,
       0,
       {{"a.txt", source}, {"x.bin", whole}, {"x.bin(300).dec", ""}}});
}

// The part that closes a posting gets no "Part#" line, so a posting of one part shows the
// completion lines alone. The .tmp file is gone afterwards and the .dec file stays behind empty,
// which marks the posting as finished.
TEST(Multipart, PostingOfOnePartCompletesAtOnce) {
  // A posting of 0 bytes has the single part begin=1 end=0, which holds nothing.
  for (std::size_t size : {3000u, 1u, 0u}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string whole = SeededBytes(size, 43);
    // The end equals the size, since positions count from 1: 3000 bytes give 1 to 3000, and 0
    // bytes give begin 1 and end 0, whose length end - begin + 1 is 0.
    const std::string source = EncodePart(whole, "x.bin", 1, 1, static_cast<long long>(size));
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    ExpectOutcome(
        RunVorl({"a.txt"}, dir.path()), dir,
        {kBanner + "Complete multipart --> x.bin\r\nDecoded multipart --> x.bin\r\n",
         "",
         0,
         {{"a.txt", source}, {"x.bin", whole}, {"x.bin(" + std::to_string(size) + ").dec", ""}}});
  }
}

// Three runs work on the same directory, so each depends on what the one before left on disk. The
// .dec and .tmp files are all that carries the progress from one run to the next.
TEST(Multipart, ShuffledPartsOverSeveralFilesAndRunsGiveTheOriginalBytes) {
  const std::string whole = SeededBytes(5000, 44);
  const std::vector<std::string> parts = EncodeMultipart(whole, "x.bin", 1000);
  ASSERT_EQ(parts.size(), 5u);
  const std::uint32_t crc5 = ReferenceCrc32(Slice(whole, 4001, 5000));
  // The damaged copy below announces a CRC of zero. Were the real CRC zero too, that copy would be
  // sound and the refusal would go untested.
  ASSERT_NE(crc5, 0u);
  const std::string badFifth = ReplaceOnce(parts[4], "pcrc32=" + Hex8(crc5), "pcrc32=00000000");

  ScratchDir dir;
  // Holds the whole expected content of the directory and is carried along through all runs.
  // Adding a source through the lambda below keeps disk and expectation in step; a file written
  // without it would be missing here.
  Files files;
  auto add = [&](const std::string& name, const std::string& content) {
    WriteFile(dir / name, content);
    files[name] = content;
  };

  // Run 1: parts 3 and 1, part 3 again, and part 5 with a wrong CRC, which is refused.
  add("r1a.txt", "Subject: x.bin (3/5) and (1/5)\r\n\r\n" + parts[2] + "\r\n" + parts[0]);
  // The repeated part 3 arrives while the posting is still open. It is reported like a first
  // arrival and changes neither the missing ranges nor the data.
  add("r1b.txt", parts[2] + badFifth);
  // Parts 1 and 3 are in, so 1001 to 2000 is missing, and so is 3001 to 5000: part 4 has not come
  // and the refused part 5 does not count. Neighbouring gaps form one line, not one line per part.
  files["x.bin(5000).dec"] = "1001,2000\r\n3001,5000\r\n";
  files["x.bin(5000).tmp"] =
      Slice(whole, 1, 1000) + Unfilled(1000) + Slice(whole, 2001, 3000) + Unfilled(2000);
  {
    SCOPED_TRACE("run 1");
    // The pattern r1* takes in this run's sources only. The mismatch message carries the CRC
    // calculated from the data, not the zero announced in the trailer, and the refused part is
    // counted both as an error and as a corrupt part in the summary.
    ExpectOutcome(RunVorl({"r1*"}, dir.path()), dir,
                  {kBanner + "Part#  3: r1a.txt --> x.bin\r\n" + "Part#  1: r1a.txt --> x.bin\r\n" +
                       "Part#  3: r1b.txt --> x.bin\r\n" +
                       "Corrupt yEnc binary - CRC mismatch (x(crc=" + Hex8(crc5) + ").bin)\r\n" +
                       "Tamsel failed (reason: 7)\r\n" + Summary(1, 0, 1),
                   kErrorNotice, 0, files});
  }

  // Run 2: a good copy of part 5, then parts 2 and 4; part 4 fills the last gap.
  add("r2a.txt", parts[4] + parts[1] + parts[3]);
  // Closing the last gap renames the work file to the target, so the .tmp entry goes, x.bin
  // appears and the part-info file remains with no content.
  files.erase("x.bin(5000).tmp");
  files["x.bin(5000).dec"] = "";
  files["x.bin"] = whole;
  {
    SCOPED_TRACE("run 2");
    // Part 4 comes last and completes the posting, therefore no "Part#  4" line is expected.
    ExpectOutcome(RunVorl({"r2*"}, dir.path()), dir,
                  {kBanner + "Part#  5: r2a.txt --> x.bin\r\n" + "Part#  2: r2a.txt --> x.bin\r\n" +
                       "Complete multipart --> x.bin\r\n" + "Decoded multipart --> x.bin\r\n",
                   "", 0, files});
  }

  // Run 3: a part of the finished posting is no error.
  add("r3a.txt", parts[0]);
  {
    SCOPED_TRACE("run 3");
    // The empty part-info file left by run 2 is what identifies the posting as finished. The files
    // must be the same as before apart from the new source.
    ExpectOutcome(RunVorl({"r3*"}, dir.path()), dir,
                  {kBanner + "Part#  1 duplicate for finished x.bin \r\n", "", 0, files});
  }
}

// A part cut short by the trigger line of the next part (a truncated article
// followed by a sound one) fails alone: the next part is taken as usual.
TEST(Multipart, PartCutShortByTheNextPartLeavesThatPartSound) {
  const std::string whole = SeededBytes(6000, 47);
  const std::vector<std::string> parts = EncodeMultipart(whole, "w.bin", 3000);
  // Searches for a line end from the middle of the part onward and keeps those two characters, so
  // the cut falls after a complete data line. The =yend line is lost, and the next =ybegin starts
  // on a line of its own, where it can be recognised.
  const std::string cut = parts[0].substr(0, parts[0].find("\r\n", parts[0].size() / 2) + 2);
  // The sound copy of part 1 comes last. It can complete the posting only if the cut copy left its
  // range marked as missing and part 2 was really stored.
  const std::string source = cut + parts[1] + parts[0];
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Unexpected =ybegin in yEncoded file\r\nTamsel failed (reason: 1)\r\n" +
                     "Part#  2: a.txt --> w.bin\r\n" + "Complete multipart --> w.bin\r\n" +
                     "Decoded multipart --> w.bin\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"a.txt", source}, {"w.bin", whole}, {"w.bin(6000).dec", ""}}});
}

TEST(Multipart, PartNumberIsPaddedToThreeColumns) {
  const std::string whole = SeededBytes(6000, 45);
  // Widths below, at and above three columns: 1 and 12 are padded on the left, 123 fits exactly,
  // 1234 is printed in full, and the sign of -7 takes up one column.
  const int numbers[] = {1, 12, 123, 1234, -7};
  std::string source;
  for (int i = 0; i < 5; ++i) {
    // The ranges follow the loop index and not the part number: i = 2 gives 2001 to 3000 for part
    // 123. Five parts cover 5000 of 6000 bytes, so the posting stays open and each part gets its
    // own "Part#" line.
    source += EncodePart(whole, "x.bin", numbers[i], i * 1000 + 1, i * 1000 + 1000);
  }
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Part#  1: a.txt --> x.bin\r\n" + "Part# 12: a.txt --> x.bin\r\n" +
                     "Part#123: a.txt --> x.bin\r\n" + "Part#1234: a.txt --> x.bin\r\n" +
                     "Part# -7: a.txt --> x.bin\r\n",
                 "",
                 0,
                 {{"a.txt", source},
                  {"x.bin(6000).dec", "5001,6000\r\n"},
                  {"x.bin(6000).tmp", Slice(whole, 1, 5000) + Unfilled(1000)}}});
}

// A target that already exists must never be overwritten. The posting is still recorded as
// complete, with an empty .dec file, and its data wait in the .tmp file. Only the final rename
// fails, which counts as one error.
TEST(Multipart, PostingThatCompletesBesideAnExistingTargetKeepsItsWorkFile) {
  const std::string whole = SeededBytes(2000, 46);
  const std::vector<std::string> parts = EncodeMultipart(whole, "x.bin", 1000);
  ScratchDir dir;
  WriteFile(dir / "a.txt", parts[0] + parts[1]);
  WriteFile(dir / "x.bin", "keep me");
  Files files = {{"a.txt", parts[0] + parts[1]},
                 {"x.bin", "keep me"},
                 {"x.bin(2000).dec", ""},
                 {"x.bin(2000).tmp", whole}};
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Part#  1: a.txt --> x.bin\r\n" + "Complete multipart --> x.bin\r\n" +
                     "File exists already: (x.bin)\r\n" + Summary(1),
                 kErrorNotice, 0, files});

  // The posting is finished, although its data stay under the work name.
  WriteFile(dir / "b.txt", parts[1]);
  files["b.txt"] = parts[1];
  // With x.bin still in the way the rename is not tried again: the part is reported as a
  // duplicate, no error is counted, and both x.bin and the work file stay as they were.
  ExpectOutcome(RunVorl({"b.txt"}, dir.path()), dir,
                {kBanner + "Part#  2 duplicate for finished x.bin \r\n", "", 0, files});
}

// An empty .dec file can also mean that a run stopped between recording completion and renaming
// the work file. That state is recognised by a work file of exactly the posting's size and no
// target of any kind; then the rename is made up for.
TEST(Multipart, EmptyPartInfoFileMeansFinishedUnlessOnlyTheFinalRenameIsMissing) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a dangling symbolic link made by a POSIX test is no Windows file";
  const std::string whole = SeededBytes(100, 47);
  const std::string earlier = SeededBytes(100, 48);  // what the work file already holds
  // Taken from other bytes than the work file holds, so if the part were decoded after all, the
  // comparison of the files would show it.
  const std::string source = EncodePart(whole, "x.bin", 2, 51, 100);
  struct Case {
    std::string label;
    bool workFile;
    std::size_t workLength;
    bool target;
    bool targetLink;
  };
  // Each of the first four cases breaks one condition for the late rename: there is no work file,
  // the target name is taken by a file or by a link, or the length is 99 instead of 100. Only the
  // last case meets them all.
  const Case cases[] = {
      {"no work file", false, 0, false, false},
      {"target exists", true, 100, true, false},
      {"target is a dangling symbolic link", true, 100, false, true},
      {"work file of another length", true, 99, false, false},
      {"only the final rename is missing", true, 100, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    Files files = {{"a.txt", source}, {"x.bin(100).dec", ""}};
    const std::string work = earlier.substr(0, c.workLength);
    if (c.workFile) files["x.bin(100).tmp"] = work;
    if (c.target) files["x.bin"] = "older";
    for (const auto& [name, content] : files) WriteFile(dir / name, content);
    if (c.targetLink) {
      // A check that follows links would take this name for free, and a rename would then replace
      // the link. The link must count as an existing target.
      ASSERT_EQ(symlink("nowhere", (dir / "x.bin").c_str()), 0);
    }

    std::string out = kBanner + "Part#  2 duplicate for finished x.bin \r\n";
    // These conditions mirror the rule under test; 100 is the size given in the names of the
    // posting's files.
    if (c.workFile && c.workLength == 100 && !c.target && !c.targetLink) {
      // The completion is finished now; the part itself is not decoded.
      out = kBanner + "Complete multipart --> x.bin\r\nDecoded multipart --> x.bin\r\n";
      files.erase("x.bin(100).tmp");
      // The target receives the bytes the work file already had, not those of the part in a.txt.
      files["x.bin"] = work;
    }
    ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir, {out, "", 0, files});
    // The link has no entry in the expected files, so its survival is checked separately.
    if (c.targetLink) {
      EXPECT_TRUE(test::Exists(dir / "x.bin"));
    }
  }
}

// The posting's files are created on the =ybegin line, before the part has proved good. Whatever
// goes wrong later, the list must still name 1 to 100 as missing and the work file must hold no
// byte of the refused part, so that a good copy can be taken in afterwards.
TEST(Multipart, RefusedPartLeavesTheNewWorkFileUnfilled) {
  const std::string whole = SeededBytes(100, 49);
  const std::string head = Slice(whole, 1, 50);
  const std::string headCrc = Hex8(ReferenceCrc32(head));
  // The "wrong pcrc32" case announces zeros, which would be correct if this CRC happened to be
  // zero.
  ASSERT_NE(headCrc, "00000000");
  const std::string header = "=ybegin part=1 line=128 size=100 name=x.bin\r\n";
  const std::string goodTrailer = "=yend size=50 part=1 pcrc32=" + headCrc + "\r\n";
  struct Case {
    std::string label;
    std::string block;
    std::string messages;
    // Third number of the summary. It is 1 only where the data were read to the =yend line and
    // then failed a size or CRC check; a bad =ypart line, an early end of file or too much data
    // counts as an error alone.
    int corruptParts;
  };
  // Each block departs from a good part of 50 bytes in one respect. With end=100 the range asks
  // for 100 bytes and gets 50, although the trailer matches the data. With end=40 the data outgrow
  // the range. With begin=50 and end=40 the length is 40 - 50 + 1 = -9, so any data are too long.
  // The size and CRC messages quote what was decoded, hence size=50 where the trailer says 49.
  const Case cases[] = {
      {"no =ypart line", header + EncodeLines(head) + goodTrailer,
       "Missing =ypart line in yEncoded multipart message\r\nTamsel failed (reason: 2)\r\n", 0},
      {"=ypart line without end=", header + "=ypart begin=1\r\n" + EncodeLines(head) + goodTrailer,
       "Missing end= in yEncoded multipart message\r\nTamsel failed (reason: 2)\r\n", 0},
      {"=ypart line without begin=", header + "=ypart end=50\r\n" + EncodeLines(head) + goodTrailer,
       "Missing begin= in yEncoded multipart message\r\nTamsel failed (reason: 2)\r\n", 0},
      {"end of file before the =ypart line", header,
       "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n", 0},
      {"end of file inside the data", header + "=ypart begin=1 end=50\r\n" + EncodeLines(head),
       "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n", 0},
      {"fewer bytes than the =ypart line announces",
       header + "=ypart begin=1 end=100\r\n" + EncodeLines(head) + goodTrailer,
       "Brannock: Part size mismatch - file corrupt.\r\nTamsel failed (reason: 6)\r\n", 1},
      {"more bytes than the =ypart line announces",
       header + "=ypart begin=1 end=40\r\n" + EncodeLines(head) + goodTrailer,
       "Partial message corrupt: longer than (end-begin)!\r\nTamsel failed (reason: 11)\r\n", 0},
      {"end= below begin=", header + "=ypart begin=50 end=40\r\n" + EncodeLines(head) + goodTrailer,
       "Partial message corrupt: longer than (end-begin)!\r\nTamsel failed (reason: 11)\r\n", 0},
      {"wrong trailer size",
       header + "=ypart begin=1 end=50\r\n" + EncodeLines(head) +
           "=yend size=49 part=1 pcrc32=" + headCrc + "\r\n",
       "Corrupt yEnc binary - endsize mismatch (x(size=50).bin)\r\nTamsel failed (reason: 7)\r\n",
       1},
      {"wrong pcrc32",
       header + "=ypart begin=1 end=50\r\n" + EncodeLines(head) +
           "=yend size=50 part=1 pcrc32=00000000\r\n",
       "Corrupt yEnc binary - CRC mismatch (x(crc=" + headCrc +
           ").bin)\r\nTamsel failed (reason: 7)\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile(dir / "a.txt", c.block);
    ExpectOutcome(
        RunVorl({"a.txt"}, dir.path()), dir,
        {kBanner + c.messages + Summary(1, 0, c.corruptParts),
         kErrorNotice,
         0,
         {{"a.txt", c.block}, {"x.bin(100).dec", "1,100\r\n"}, {"x.bin(100).tmp", Unfilled(100)}}});
  }
}

// A negative part number must not bypass the comparison of the decoded bytes with the announced
// range, or one byte out of ten would be accepted as the full part.
TEST(Multipart, PartWithANegativeNumberIsCheckedForItsSizeToo) {
  const std::string whole = SeededBytes(10, 56);
  const std::string first = Slice(whole, 1, 1);
  const std::string header = "=ybegin part=-1 line=128 size=10 name=neg.bin\r\n";
  const std::string partLine = "=ypart begin=1 end=10\r\n";
  struct Case {
    std::string label;
    std::string data;  // what the part holds of its range of ten bytes
    std::string out;
    std::string notice;
    Files files;  // besides the source
  };
  const Case cases[] = {
      {"one byte of ten",
       first,
       "Brannock: Part size mismatch - file corrupt.\r\nTamsel failed (reason: 6)\r\n" +
           Summary(1, 0, 1),
       kErrorNotice,
       {{"neg.bin(10).dec", "1,10\r\n"}, {"neg.bin(10).tmp", Unfilled(10)}}},
      {"all ten bytes",
       whole,
       "Complete multipart --> ./neg.bin\r\nDecoded multipart --> ./neg.bin\r\n",
       kInfoNotice,
       {{"neg.bin(10).dec", ""}, {"neg.bin", whole}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Size and CRC in the trailer are calculated from the data actually sent, so the trailer is
    // consistent in both cases. Only the range of the =ypart line can expose the missing nine
    // bytes.
    const std::string source = header + partLine + EncodeLines(c.data) +
                               "=yend size=" + std::to_string(c.data.size()) +
                               " part=-1 pcrc32=" + Hex8(ReferenceCrc32(c.data)) + "\r\n";
    ScratchDir dir;
    WriteFile(dir / "neg.txt", source);
    Files files = c.files;
    files["neg.txt"] = source;
    ExpectOutcome(RunVorl({"./neg.txt"}, dir.path()), dir, {kBanner + c.out, c.notice, 0, files});
  }
}

TEST(Multipart, PartOutsideThePostingIsRefused) {
  const std::string whole = SeededBytes(100, 50);
  struct Range {
    long long begin;
    long long end;
  };
  // For 100 bytes the valid positions are 1 to 100. The ranges try an end beyond the file, a begin
  // of 0, a negative begin, and a begin just one past the last byte. None may write into the work
  // file, which would otherwise grow or be hit at a wrong offset.
  const Range ranges[] = {{1, 150}, {0, 50}, {-5, 10}, {101, 101}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(std::to_string(r.begin) + "-" + std::to_string(r.end));
    const std::string source = EncodePart(whole, "x.bin", 1, r.begin, r.end);
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    ExpectOutcome(
        RunVorl({"a.txt"}, dir.path()), dir,
        {kBanner + "Part outside of the file (begin=" + std::to_string(r.begin) +
             ", end=" + std::to_string(r.end) + ", size=100)\r\n" +
             "Tamsel failed (reason: 2)\r\n" + Summary(1),
         kErrorNotice,
         0,
         {{"a.txt", source}, {"x.bin(100).dec", "1,100\r\n"}, {"x.bin(100).tmp", Unfilled(100)}}});
  }
}

// If the old list were believed, part 2 would close the only gap and the posting would be
// completed with bytes 1 to 50 never written. Instead the list starts again at 1,100, and after
// part 2 it reads 1,50.
TEST(Multipart, PartInfoFileWithoutWorkFileIsStartedAfresh) {
  const std::string whole = SeededBytes(100, 51);
  const std::string source = EncodePart(whole, "x.bin", 2, 51, 100);
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  // Claims that bytes 1 to 50 arrived, but the work file that held them is gone.
  WriteFile(dir / "x.bin(100).dec", "51,100\r\n");
  ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                {kBanner + "Part#  2: a.txt --> x.bin\r\n",
                 "",
                 0,
                 {{"a.txt", source},
                  {"x.bin(100).dec", "1,50\r\n"},
                  {"x.bin(100).tmp", Unfilled(50) + Slice(whole, 51, 100)}}});
}

// The size is part of the work names, so x.bin(100) and x.bin(200) keep separate lists and data
// even though name, part number and range agree. All files of a posting are placed in the
// directory of its source, here sub, not in the current one.
TEST(Multipart, SameNameWithAnotherSizeIsAnotherPosting) {
  const std::string small = SeededBytes(100, 52);
  const std::string large = SeededBytes(200, 53);
  const std::string source =
      EncodePart(small, "x.bin", 1, 1, 50) + EncodePart(large, "x.bin", 1, 1, 50);
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/a.txt", source);
  ExpectOutcome(
      RunVorl({"sub/a.txt"}, dir.path()), dir,
      {kBanner + "Part#  1: sub/a.txt --> sub/x.bin\r\n" + "Part#  1: sub/a.txt --> sub/x.bin\r\n",
       kInfoNotice,
       0,
       {{"sub/a.txt", source},
        {"sub/x.bin(100).dec", "51,100\r\n"},
        {"sub/x.bin(100).tmp", Slice(small, 1, 50) + Unfilled(50)},
        {"sub/x.bin(200).dec", "51,200\r\n"},
        {"sub/x.bin(200).tmp", Slice(large, 1, 50) + Unfilled(150)}}});
}

TEST(Multipart, NameWhoseFilesWouldHaveTooLongNamesIsRefused) {
  const std::string whole = SeededBytes(100, 54);
  const std::string x = SeededBytes(10, 55);
  // With "(100).dec.des" the temporary part-info path takes 13 characters more
  // than the name: 247 characters give 260, too long for the program; 246 give
  // 259, which the program takes but one directory entry cannot hold.
  const std::string tooLong = std::string(243, 'n') + ".bin";
  const std::string longest = std::string(242, 'n') + ".bin";
  struct Case {
    std::string name;
    std::string message;
  };
  // The first name is turned down on the =ybegin line. The second passes that check, and its .dec
  // name of 246 + 9 = 255 characters would still fit in a directory entry; the temporary name with
  // .des has 259 and does not. The message names the .dec file all the same.
  const Case cases[] = {
      {tooLong, "Name too long in =ybegin line. (" + tooLong + ")"},
      {longest, "Cannot create part-info-file (" + longest + "(100).dec)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " characters");
    // A sound single part follows in the same source, to show that refusing a name skips that
    // posting only and the rest of the file is still decoded.
    const std::string source =
        EncodePart(whole, c.name, 1, 1, 50) + test::EncodeSinglePart(x, "x.bin");
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    // No .dec, .des or .tmp file may be left of the refused posting, and the summary counts one
    // error.
    ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                  {kBanner + c.message + "\r\nDecoded:  a.txt --> x.bin\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"a.txt", source}, {"x.bin", x}}});
  }
}

}  // namespace
}  // namespace vorl::e2e
