// Single-part yEnc files from source file to stored file: where the output goes,
// what is printed, how damaged and broken blocks end up on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::EncodeLines;
using test::EncodeSinglePart;
using test::MakeDirectory;
using test::ReferenceCrc32;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// A single-part block assembled from its three pieces, for blocks whose header
// or trailer tells something else than the data.
std::string Block(const std::string& header, std::string_view data, const std::string& trailer) {
  // The header and trailer get their line ends here, so callers pass them without one. The trailer
  // is joined straight to the encoded data, which relies on EncodeLines ending its last line
  // itself. Nothing checks that the three pieces agree, which lets a test announce size=901 over
  // 900 bytes.
  return header + "\r\n" + EncodeLines(data) + trailer + "\r\n";
}

// The target is the argument's directory prefix followed by the announced name. Each row runs in a
// fresh scratch directory with the same block, so what differs between rows comes from the
// spelling of the argument alone.
TEST(SinglePart, OutputGoesBesideTheSourceOrIntoTheCurrentDirectory) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a backslash is part of a POSIX name but separates directories on Windows";
  const std::string data = SeededBytes(700, 21);
  const std::string block = EncodeSinglePart(data, "x.bin");
  struct Case {
    std::string folder;  // made before the run, "" for none
    std::string argument;
    std::string target;
    std::string notice;
  };
  // The prefix runs up to the last separator of either kind. For p/q\a.txt it is p/q\, so the
  // result is a file called q\x.bin inside the folder p, while p\q/a.txt needs a folder whose own
  // name is p\q. The bare a.txt is the one row without a notice.
  const Case cases[] = {
      {"", "./a.txt", "./x.bin", kInfoNotice},
      {"sub", "sub/a.txt", "sub/x.bin", kInfoNotice},
      {"", "a.txt", "x.bin", ""},
      // On this platform the backslash is an ordinary character of a file name, yet
      // it still ends the directory prefix.
      {"", "q\\a.txt", "q\\x.bin", kInfoNotice},
      {"p\\q", "p\\q/a.txt", "p\\q/x.bin", kInfoNotice},
      {"p", "p/q\\a.txt", "p/q\\x.bin", kInfoNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    // The row q\a.txt names no folder because its backslash creates no directory level here: the
    // whole argument is one file name.
    if (!c.folder.empty()) MakeDirectory(dir / c.folder);
    WriteFile(dir / c.argument, block);
    // The listing names files without the "./" that the messages keep.
    auto listed = [](const std::string& path) {
      return path.starts_with("./") ? path.substr(2) : path;
    };
    // The source is listed with its original block, so a run that changed its input would fail
    // here as well.
    ExpectOutcome(RunVorl({c.argument}, dir.path()), dir,
                  {kBanner + "Decoded:  " + c.argument + " --> " + c.target + "\r\n",
                   c.notice,
                   0,
                   {{listed(c.argument), block}, {listed(c.target), data}}});
  }
}

TEST(SinglePart, SeveralBlocksAmongOtherTextAreDecodedInTurn) {
  // The sizes sit around the 4096-byte blocks in which decoded data are written: 5000 is one full
  // block and 904 bytes more, 4096 is exactly one, and 1 byte never fills any.
  const std::string first = SeededBytes(5000, 22);
  const std::string second = SeededBytes(4096, 23);
  const std::string third = SeededBytes(1, 24);
  // The decoys differ from a trigger line in one way each: nothing after the keyword, a blank
  // before it, capitals, and no blank behind it. Taken as a header, such a line would add a
  // message or a file to the outcome. The source also ends without a line break, so the scan has
  // to cope with an unfinished last line.
  const std::string source =
      "From: someone\r\nSubject: files\r\n\r\n" + EncodeSinglePart(first, "first.bin") +
      // None of these is a trigger line.
      "=ybegin\r\n =ybegin line=128 size=3 name=no.bin\r\n"
      "=YBEGIN line=128 size=3 name=no.bin\r\n=ybeginline=1 size=1 name=n\r\n" +
      EncodeSinglePart(second, "README") + "-- \r\n" + EncodeSinglePart(third, "archive.tar.gz") +
      "trailing text";
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  // The messages must follow the order of the blocks in the source. With no error there is no
  // summary, and with a bare argument the notice stays empty too.
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "Decoded:  a.txt --> first.bin\r\n" + "Decoded:  a.txt --> README\r\n" +
           "Decoded:  a.txt --> archive.tar.gz\r\n",
       "",
       0,
       {{"a.txt", source}, {"first.bin", first}, {"README", second}, {"archive.tar.gz", third}}});
}

// The argument /a turns on the step-by-step report, which comes between the banner and the usual
// "Decoded:" line. The expected report is computed from the block itself, so it follows any change
// to the rows.
TEST(SinglePart, DebugModeReportsEveryStepInOrder) {
  struct Case {
    std::size_t length;
    int encodedLineLength;
    int announcedLineLength;
  };
  // Exactly 4096 bytes leave nothing pending at the trailer. Lines shorter than
  // line= announces print "Last line." each time, not only at the end.
  const Case cases[] = {{1000, 128, 128}, {4096, 128, 128}, {300, 40, 128}, {0, 128, 128}};
  // The 300-byte row fills at least eight lines of about 40 characters, all shorter than the
  // announced 128, so each counts as a last line in the report. The row of length 0 still expects
  // x.bin to be stored, as an empty file.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes in lines of " +
                 std::to_string(c.encodedLineLength));
    const std::string data = SeededBytes(c.length, 25);
    test::EncodeOptions options;
    options.lineLength = c.encodedLineLength;
    // The encoder writes its real line length into the header, so a false one has to be put in
    // afterwards. Where both lengths are 128 the replacement leaves the block as it was.
    const std::string block = ReplaceOnce(EncodeSinglePart(data, "x.bin", options),
                                          "line=" + std::to_string(c.encodedLineLength),
                                          "line=" + std::to_string(c.announcedLineLength));
    ScratchDir dir;
    WriteFile(dir / "a.txt", block);
    ExpectOutcome(RunVorl({"./a.txt", "/a"}, dir.path()), dir,
                  {kBanner +
                       GoodBlockDebugLines(block, "x.bin", c.announcedLineLength, data.size(),
                                           ReferenceCrc32(data)) +
                       "Decoded:  ./a.txt --> ./x.bin\r\n",
                   kInfoNotice,
                   0,
                   {{"a.txt", block}, {"x.bin", data}}});
  }
}

// A block that decodes to its trailer but fails a check is still stored in full. The mark goes
// before the extension, or at the end of a name without one, and gives the value found in the
// data, not the announced one: a trailer with size=899 over 900 bytes yields x(size=900).bin.
TEST(SinglePart, DamagedBlockIsStoredUnderAMarkedName) {
  const std::string data = SeededBytes(900, 26);
  const std::string crc = Hex8(ReferenceCrc32(data));
  // The first case announces 00000000 as the wrong checksum. If the data really had that CRC, the
  // block would be good and the case would test nothing.
  ASSERT_NE(crc, "00000000");
  const std::string header = "=ybegin line=128 size=900 name=";
  struct Case {
    std::string label;
    std::string block;
    std::string message;  // the first line printed for the block
    std::string stored;   // the marked name
  };
  // A trailer without size= and crc32= is no fault in itself: that case fails because the header
  // says 9000 and 900 bytes were decoded. The last case adds a digit to the right checksum, so
  // nine digits must not pass for the eight they begin with.
  const Case cases[] = {
      {"wrong crc32", Block(header + "x.bin", data, "=yend size=900 crc32=00000000"),
       "Corrupt yEnc binary - CRC mismatch (x(crc=" + crc + ").bin)", "x(crc=" + crc + ").bin"},
      {"wrong trailer size", Block(header + "x.bin", data, "=yend size=899 crc32=" + crc),
       "Corrupt yEnc binary - endsize mismatch (x(size=900).bin)", "x(size=900).bin"},
      // Only the first failed check marks the name.
      {"wrong trailer size and crc32", Block(header + "x.bin", data, "=yend size=1 crc32=1"),
       "Corrupt yEnc binary - endsize mismatch (x(size=900).bin)", "x(size=900).bin"},
      {"header size differs",
       Block("=ybegin line=128 size=901 name=x.bin", data, "=yend size=900 crc32=" + crc),
       "Corrupt yEnc binary - size mismatch (x(len=900).bin)", "x(len=900).bin"},
      {"no size= and no crc32= in the trailer",
       Block("=ybegin line=128 size=9000 name=x.bin", data, "=yend "),
       "Corrupt yEnc binary - size mismatch (x(len=900).bin)", "x(len=900).bin"},
      {"name without extension",
       Block(header + "README", data, "=yend size=900 crc32=" + crc + "0"),
       "Corrupt yEnc binary - CRC mismatch (README(crc=" + crc + "))", "README(crc=" + crc + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile(dir / "a.txt", c.block);
    // Damage shows in the messages, the summary and the notice, but the exit status stays 0.
    ExpectOutcome(
        RunVorl({"a.txt"}, dir.path()), dir,
        {kBanner + c.message + "\r\nDecoded:  a.txt --> " + c.stored + "\r\n" + Summary(1, 1),
         kErrorNotice,
         0,
         {{"a.txt", c.block}, {c.stored, data}}});
  }
}

// Damaged blocks stand on both sides of a good one, so a failure that carried over into the next
// block would show in good.dat or in the counts.
TEST(SinglePart, CountersAddUpOverDamagedAndGoodBlocks) {
  const std::string one = SeededBytes(100, 27);
  const std::string two = SeededBytes(200, 28);
  const std::string good = SeededBytes(300, 29);
  const std::string posting = SeededBytes(100, 39);
  const std::string postingCrc = Hex8(ReferenceCrc32(posting));
  // A refused part of a multipart posting counts as corrupt, not as stored.
  const std::string badPart = ReplaceOnce(test::EncodePart(posting, "p.bin", 1, 1, 100),
                                          "pcrc32=" + postingCrc, "pcrc32=1");
  // The blocks fail in different ways: one.dat by its checksum, the part by its pcrc32, and
  // two.dat because its header says 201 while data and trailer agree on 200.
  const std::string source =
      Block("=ybegin line=128 size=100 name=one.dat", one, "=yend size=100 crc32=0") +
      EncodeSinglePart(good, "good.dat") + badPart +
      Block("=ybegin line=128 size=201 name=two.dat", two,
            "=yend size=200 crc32=" + Hex8(ReferenceCrc32(two)));
  ScratchDir dir;
  WriteFile(dir / "a.txt", source);
  const std::string oneName = "one(crc=" + Hex8(ReferenceCrc32(one)) + ").dat";
  // Three of the four blocks fail; two of them are stored under marked names and one is the
  // refused part, hence 3, 2 and 1. The refused part leaves its posting open: the record still
  // lists bytes 1 to 100 as missing, where a completed posting has an empty record, and the work
  // file keeps its full length unfilled.
  ExpectOutcome(
      RunVorl({"./a.txt"}, dir.path()), dir,
      {kBanner + "Corrupt yEnc binary - CRC mismatch (" + oneName + ")\r\n" +
           "Decoded:  ./a.txt --> ./" + oneName + "\r\n" + "Decoded:  ./a.txt --> ./good.dat\r\n" +
           "Corrupt yEnc binary - CRC mismatch (p(crc=" + postingCrc + ").bin)\r\n" +
           "Tamsel failed (reason: 7)\r\n" +
           "Corrupt yEnc binary - size mismatch (two(len=200).dat)\r\n" +
           "Decoded:  ./a.txt --> ./two(len=200).dat\r\n" + Summary(3, 2, 1),
       kErrorNotice,
       0,
       {{"a.txt", source},
        {oneName, one},
        {"good.dat", good},
        {"two(len=200).dat", two},
        {"p.bin(100).dec", "1,100\r\n"},
        {"p.bin(100).tmp", Unfilled(100)}}});
}

// Here the block never reaches a valid end, so nothing is stored under its announced name, not
// even a marked one. What remains in decode.tmp depends on how much was written before the failure
// and on whether a later block used that file again.
TEST(SinglePart, BrokenBlockLeavesItsDataInTheWorkFile) {
  const std::string data = SeededBytes(6000, 30);
  // Unlike the headers given to Block, this one carries its own line end, because the sources
  // below are joined by hand and mostly have no trailer.
  const std::string header = "=ybegin line=128 size=6000 name=x.bin\r\n";
  // Cutting at 5000 of 6000 bytes leaves one full block of 4096 written and 904 bytes pending; the
  // pending ones are lost with the failure, so decode.tmp is expected to hold just the first 4096.
  const std::string cutBody = EncodeLines(std::string_view(data).substr(0, 5000));
  const std::string nextData = SeededBytes(50, 31);
  const std::string next = EncodeSinglePart(nextData, "y.bin");
  const std::string after = SeededBytes(70, 32);
  struct Case {
    std::string label;
    std::string source;
    std::string messages;
    int errors;
    Files written;  // besides the source
  };
  // The errors field counts what the summary reports, not the lines printed. A cut block followed
  // by "=ybegin x" makes 2, one for the missing end and one for the bad header, while the escape
  // case prints a failure and still counts 0.
  const Case cases[] = {
      // The trigger line that cuts a block short begins the next block, which
      // is decoded as if it had followed the failed one (and takes the place of
      // the work file that the failed one left), and so is every later block.
      {"cut short by the next trigger line",
       header + cutBody + next,
       "Unexpected =ybegin in yEncoded file\r\nTamsel failed (reason: 1)\r\n"
       "Decoded:  ./a.txt --> ./y.bin\r\n",
       1,
       {{"y.bin", nextData}}},
      {"scanning goes on with the trigger line",
       header + cutBody + next + EncodeSinglePart(after, "z.bin"),
       "Unexpected =ybegin in yEncoded file\r\nTamsel failed (reason: 1)\r\n"
       "Decoded:  ./a.txt --> ./y.bin\r\nDecoded:  ./a.txt --> ./z.bin\r\n",
       1,
       {{"y.bin", nextData}, {"z.bin", after}}},
      // Whole 4096-byte blocks reach the work file before the failure.
      {"cut short by a trigger line that is no block",
       header + cutBody + "=ybegin x\r\n",
       "Unexpected =ybegin in yEncoded file\r\nTamsel failed (reason: 1)\r\n"
       "'name=' not found in =ybegin line. (=ybegin x)\r\n",
       2,
       {{"decode.tmp", data.substr(0, 4096)}}},
      {"end of file inside the data",
       header + cutBody,
       "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n",
       1,
       {{"decode.tmp", data.substr(0, 4096)}}},
      {"end of file right after the trigger line",
       header,
       "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n",
       1,
       {{"decode.tmp", ""}}},
      // An escape at the end of a data line gives up without a message or a count.
      {"data line ending in the escape character",
       header + "abc=\r\n" + EncodeLines(data) + "=yend size=6000\r\n",
       "Tamsel failed (reason: 2)\r\n",
       0,
       {{"decode.tmp", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile(dir / "a.txt", c.source);
    Files files = c.written;
    files["a.txt"] = c.source;
    // With a count of 0 there is no summary at all, and the notice is the one of an ordinary run.
    ExpectOutcome(RunVorl({"./a.txt"}, dir.path()), dir,
                  {kBanner + c.messages + (c.errors == 0 ? "" : Summary(c.errors)),
                   c.errors == 0 ? kInfoNotice : kErrorNotice, 0, files});
  }
}

// A taken name is left alone; the decoded file takes the first free numbered
// name beside it, unless a name on the way holds the very same bytes already.
TEST(SinglePart, ExistingTargetIsLeftAloneAndTheFileTakesTheNextFreeNumberedName) {
  const std::string data = SeededBytes(800, 33);
  const std::string block = EncodeSinglePart(data, "x.bin");
  const std::string taken = "File exists already: (x.bin)\r\n";
  Files allTaken = {{"x.bin", "older file"}};
  for (int number = 1; number <= 999; ++number) {
    allTaken["x(" + std::to_string(number) + ").bin"] = "older file";
  }
  struct Case {
    std::string label;
    Files before;        // besides the source
    std::string stored;  // the name printed after "Decoded:", "" for none
  };
  const Case cases[] = {
      {"other bytes under the name", {{"x.bin", "older file"}}, "x(1).bin"},
      {"other bytes under the first numbered names",
       {{"x.bin", "older file"}, {"x(1).bin", "one"}, {"x(2).bin", data + "more"}},
       "x(3).bin"},
      // Equal bytes: nothing more happens; the data wait in the work file.
      {"the same bytes under the name", {{"x.bin", data}}, ""},
      {"the same bytes under a numbered name", {{"x.bin", "older file"}, {"x(1).bin", data}}, ""},
      {"every numbered name taken", allTaken, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile(dir / "a.txt", block);
    for (const auto& [name, content] : c.before) WriteFile(dir / name, content);
    Files files = c.before;
    files["a.txt"] = block;
    files[c.stored.empty() ? "decode.tmp" : c.stored] = data;
    const std::string stored = c.stored.empty() ? "" : "Decoded:  a.txt --> " + c.stored + "\r\n";
    ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                  {kBanner + taken + stored + Summary(1), kErrorNotice, 0, files});
  }
}

TEST(SinglePart, SecondFileOfANameIsKeptAndASecondRunAddsNoCopy) {
  const std::string first = SeededBytes(3000, 36);
  const std::string second = SeededBytes(2000, 37);
  const std::string other = SeededBytes(1000, 38);
  Files files = {{"1.txt", EncodeSinglePart(first, "pic.jpg")},
                 {"2.txt", EncodeSinglePart(second, "pic.jpg")},
                 {"3.txt", EncodeSinglePart(other, "other.bin")}};
  ScratchDir dir;
  for (const auto& [name, content] : files) WriteFile(dir / name, content);
  files["pic.jpg"] = first;
  files["pic(1).jpg"] = second;
  files["other.bin"] = other;
  ExpectOutcome(
      RunVorl({"*.txt"}, dir.path()), dir,
      {kBanner + "Decoded:  1.txt --> pic.jpg\r\n" + "File exists already: (pic.jpg)\r\n" +
           "Decoded:  2.txt --> pic(1).jpg\r\n" + "Decoded:  3.txt --> other.bin\r\n" + Summary(1),
       kErrorNotice, 0, files});

  // Every name now holds the bytes of its block: nothing is stored twice, and
  // the last block waits in the work file, as any block whose name is taken.
  files["decode.tmp"] = other;
  ExpectOutcome(
      RunVorl({"*.txt"}, dir.path()), dir,
      {kBanner + "File exists already: (pic.jpg)\r\n" + "File exists already: (pic.jpg)\r\n" +
           "File exists already: (other.bin)\r\n" + Summary(3),
       kErrorNotice, 0, files});
}

TEST(SinglePart, DirectoryPartOfTheAnnouncedNameIsDropped) {
  const std::string data = SeededBytes(256, 34);
  // The name starts after the last backslash, slash or colon, whichever comes latest. In
  // a:b\c/x.bin that is the slash, in C:x.bin the colon, and all the names end up as x.bin beside
  // the source.
  const std::string names[] = {"..\\x.bin", "C:\\x.bin",    "../x.bin",     "/abs/x.bin",
                               "C:x.bin",   "a:b\\c/x.bin", "..\\..\\x.bin"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string block = EncodeSinglePart(data, name);
    // The source lies deep enough that every ".." of the names stays inside
    // the scratch directory, where a file written there would be seen.
    ScratchDir dir;
    MakeDirectory(dir / "a");
    MakeDirectory(dir / "a/b");
    MakeDirectory(dir / "a/b/sub");
    WriteFile(dir / "a/b/sub/s.txt", block);
    ExpectOutcome(RunVorl({"a/b/sub/s.txt"}, dir.path()), dir,
                  {kBanner + "Decoded:  a/b/sub/s.txt --> a/b/sub/x.bin\r\n",
                   kInfoNotice,
                   0,
                   {{"a/b/sub/s.txt", block}, {"a/b/sub/x.bin", data}}});
  }
}

// A refused header costs one error and its block, and nothing more: the block after it must still
// be decoded.
TEST(SinglePart, HeaderWithoutARequiredKeyIsSkipped) {
  const std::string data = SeededBytes(60, 35);
  // The trailer is right for the 60 bytes, so the header is the one possible reason for the
  // refusal.
  const std::string trailer = "=yend size=60 crc32=" + Hex8(ReferenceCrc32(data));
  struct Case {
    std::string header;
    std::string message;
  };
  // The header is quoted up to name=, which explains the blank before the closing parenthesis. The
  // second row has neither size= nor line= before name=, and the message mentions size= alone, so
  // the search stops at the first key it misses.
  const Case cases[] = {
      {"=ybegin line=128 size=60", "'name=' not found in =ybegin line. (=ybegin line=128 size=60)"},
      // Keys after name= belong to the name.
      {"=ybegin name=a.bin size=60 line=128", "'size=' not found in =ybegin line. (=ybegin )"},
      {"=ybegin line=128 name=a.bin", "'size=' not found in =ybegin line. (=ybegin line=128 )"},
      {"=ybegin size=60 name=a.bin", "'line=' not found in =ybegin line. (=ybegin size=60 )"},
  };
  const std::string good = SeededBytes(90, 36);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The data lines and the =yend of the refused block are still in the source, and the scan has
    // to pass over them without a further message before it reaches y.bin.
    const std::string source = Block(c.header, data, trailer) + EncodeSinglePart(good, "y.bin");
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    ExpectOutcome(RunVorl({"a.txt"}, dir.path()), dir,
                  {kBanner + c.message + "\r\nDecoded:  a.txt --> y.bin\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{"a.txt", source}, {"y.bin", good}}});
  }
}

// The limit holds for the name and for the whole target path: 260 characters are already too many
// for either. The name in the message is itself cut to 259 characters.
TEST(SinglePart, NameThatWouldMakeAPathTooLongIsRefused) {
  const std::string data = SeededBytes(40, 37);
  const std::string good = SeededBytes(41, 38);
  struct Case {
    std::string label;
    std::string folder;
    std::string argument;
    std::string name;
    std::string printed;
  };
  const std::string longName = std::string(296, 'n') + ".bin";
  // The third name has 256 characters and would pass by itself; the prefix sub/ brings the path to
  // 260. As the name is below the cut, it is printed whole.
  const Case cases[] = {
      {"name of 300 characters", "", "a.txt", longName, longName.substr(0, 259)},
      {"name of 260 characters", "", "a.txt", std::string(260, 'n'), std::string(259, 'n')},
      // 4 + 256 characters of target path.
      {"target path of 260 characters", "sub", "sub/a.txt", std::string(256, 'n'),
       std::string(256, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    if (!c.folder.empty()) MakeDirectory(dir / c.folder);
    // A short name follows in the same source, to show that the refusal ends neither the run nor
    // the use of the same directory prefix.
    const std::string source = EncodeSinglePart(data, c.name) + EncodeSinglePart(good, "y.bin");
    WriteFile(dir / c.argument, source);
    const std::string prefix = c.folder.empty() ? "" : c.folder + "/";
    ExpectOutcome(RunVorl({c.argument}, dir.path()), dir,
                  {kBanner + "Name too long in =ybegin line. (" + c.printed + ")\r\n" +
                       "Decoded:  " + c.argument + " --> " + prefix + "y.bin\r\n" + Summary(1),
                   kErrorNotice,
                   0,
                   {{c.argument, source}, {prefix + "y.bin", good}}});
  }
}

}  // namespace
}  // namespace vorl::e2e
