// The conventional command line: options, any number of sources of every
// kind, an output directory that receives every file the run writes, and an
// exit status that tells a script whether the run found errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::EncodeSinglePart;
using test::MakeDirectory;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

constexpr std::uint32_t kSeed = 1207;

// A posting whose parts lie in two folders completes in the output directory,
// with single parts from a directory source and from a pattern that only the
// program expands; the sources are left as they were.
TEST(OptionForm, SourcesOfEveryKindDecodeIntoOneOutputDirectory) {
  const std::string whole = SeededBytes(5000, kSeed);
  const std::vector<std::string> parts = EncodeMultipart(whole, "pic.bin", 2000);
  ASSERT_EQ(parts.size(), 3u);
  const std::string notesData = SeededBytes(300, kSeed + 1);
  const std::string notes = EncodeSinglePart(notesData, "notes.txt");
  const std::string logData = SeededBytes(200, kSeed + 2);
  const std::string log = EncodeSinglePart(logData, "log.bin");

  ScratchDir dir;
  MakeDirectory(dir / "day1");
  MakeDirectory(dir / "day2");
  MakeDirectory(dir / "out");
  WriteFile(dir / "day1/a.txt", parts[2] + notes);
  WriteFile(dir / "day1/b.txt", parts[0]);
  WriteFile(dir / "day2/c.txt", parts[1]);
  WriteFile(dir / "day2/d.msg", log);
  // A directory source lists its files as a pattern run lists the current
  // directory's, in byte order; the pattern matches in its own directory.
  ExpectOutcome(
      RunVorl({"-o", "out", "day1", "day2/*.txt", "--output=out", "day2/d.msg"}, dir.path()), dir,
      {kBanner + "Part#  3: day1/a.txt --> out/pic.bin\r\n" +
           "Decoded:  day1/a.txt --> out/notes.txt\r\n" +
           "Part#  1: day1/b.txt --> out/pic.bin\r\n" +
           "Complete multipart --> out/pic.bin\r\n"
           "Decoded multipart --> out/pic.bin\r\n" +
           "Decoded:  day2/d.msg --> out/log.bin\r\n",
       kInfoNotice,
       0,
       {{"day1/a.txt", parts[2] + notes},
        {"day1/b.txt", parts[0]},
        {"day2/c.txt", parts[1]},
        {"day2/d.msg", log},
        {"out/pic.bin", whole},
        {"out/pic.bin(5000).dec", ""},
        {"out/notes.txt", notesData},
        {"out/log.bin", logData}}});
}

// Without -o each source writes beside itself: a file into its directory, a
// directory into itself, a pattern into its directory part.
TEST(OptionForm, WithoutAnOutputDirectoryEachSourceWritesBesideItself) {
  const std::string dataA = SeededBytes(100, kSeed + 3);
  const std::string dataB = SeededBytes(110, kSeed + 4);
  const std::string dataC = SeededBytes(120, kSeed + 5);
  const std::string blockA = EncodeSinglePart(dataA, "a.bin");
  const std::string blockB = EncodeSinglePart(dataB, "b.bin");
  const std::string blockC = EncodeSinglePart(dataC, "c.bin");
  ScratchDir dir;
  MakeDirectory(dir / "one");
  MakeDirectory(dir / "two");
  WriteFile(dir / "a.txt", blockA);
  WriteFile(dir / "one/b.txt", blockB);
  WriteFile(dir / "two/c.txt", blockC);
  ExpectOutcome(
      RunVorl({"-d", "--", "a.txt", "one/", "two/*.txt"}, dir.path()), dir,
      {kBanner +
           GoodBlockDebugLines(blockA, "a.bin", 128, dataA.size(), test::ReferenceCrc32(dataA)) +
           "Decoded:  a.txt --> a.bin\r\n" + "Decode file: (one/b.txt)\r\n" +
           GoodBlockDebugLines(blockB, "b.bin", 128, dataB.size(), test::ReferenceCrc32(dataB)) +
           "Decoded:  one/b.txt --> one/b.bin\r\n" + "Decode file: (two/c.txt)\r\n" +
           GoodBlockDebugLines(blockC, "c.bin", 128, dataC.size(), test::ReferenceCrc32(dataC)) +
           "Decoded:  two/c.txt --> two/c.bin\r\n",
       kInfoNotice,
       0,
       {{"a.txt", blockA},
        {"a.bin", dataA},
        {"one/b.txt", blockB},
        {"one/b.bin", dataB},
        {"two/c.txt", blockC},
        {"two/c.bin", dataC}}});
}

// "-" reads standard input to its end, as zcat spool.gz | vorl - would give
// it; its files go into the current directory, or the output directory.
TEST(OptionForm, StandardInputIsASourceNamedDash) {
  const std::string data = SeededBytes(400, kSeed + 7);
  const std::string block = "Subject: a saved article\r\n\r\n" + EncodeSinglePart(data, "in.bin");
  ScratchDir dir;
  MakeDirectory(dir / "out");
  WriteFile(dir / "spool", block);
  test::RunOptions options;
  options.standardInput = dir / "spool";
  ExpectOutcome(RunVorl({"-o", "out", "-"}, dir.path(), options), dir,
                {kBanner + "Decoded:  - --> out/in.bin\r\n",
                 kInfoNotice,
                 0,
                 {{"spool", block}, {"out/in.bin", data}}});
  ExpectOutcome(RunVorl({"--", "-"}, dir.path(), options), dir,
                {kBanner + "Decoded:  - --> in.bin\r\n",
                 kInfoNotice,
                 0,
                 {{"spool", block}, {"out/in.bin", data}, {"in.bin", data}}});
}

// `text` as a news server sends it: a dot in front of every line that begins
// with one, and the line "." after it.
std::string AsArticleBody(const std::string& text) {
  std::string body;
  bool atLineStart = true;
  for (const char c : text) {
    if (atLineStart && c == '.') body += '.';
    body += c;
    atLineStart = c == '\n';
  }
  return body + ".\r\n";
}

// Raw article bodies: the server's dots come off, and each article ends at
// its "." line, a block cut short there as at the end of a file, and the scan
// goes on with the next article.
TEST(OptionForm, RawArticleBodiesLoseTheServersDotsAndEndAtTheirDotLine) {
  test::EncodeOptions dots;
  dots.escapeLeadingDot = false;
  // Bytes 0x04 encode as ".", so every data line begins with a dot.
  const std::string dataA(1000, '\x04');
  const std::string blockA = test::EncodeSinglePart(dataA, "a.bin", dots);
  ASSERT_NE(blockA.find("\r\n."), std::string::npos);
  const std::string dataB = SeededBytes(700, kSeed + 8);
  const std::string blockB = EncodeSinglePart(dataB, "b.bin");
  const std::string blockC = EncodeSinglePart(SeededBytes(900, kSeed + 9), "c.bin");
  const std::string cutC = blockC.substr(0, blockC.find("\r\n", 200) + 2);
  const std::string raw = AsArticleBody("Subject: one\r\n\r\n" + blockA) +
                          AsArticleBody("Subject: cut short\r\n\r\n" + cutC) +
                          AsArticleBody(blockB);
  {
    // Read as a plain file, the stuffed lines are damaged data.
    ScratchDir plain;
    WriteFile(plain / "raw.txt", raw);
    EXPECT_EQ(RunVorl({"--", "raw.txt"}, plain.path()).exitStatus, 2);
  }
  ScratchDir dir;
  WriteFile(dir / "raw.txt", raw);
  ExpectOutcome(RunVorl({"--nntp", "-o", ".", "raw.txt"}, dir.path()), dir,
                {kBanner + "Decoded:  raw.txt --> ./a.bin\r\n" +
                     "Unexpected eof in yEncoded file\r\nTamsel failed (reason: 1)\r\n" +
                     "Decoded:  raw.txt --> ./b.bin\r\n" + Summary(1),
                 kErrorNotice,
                 2,
                 {{"raw.txt", raw}, {"a.bin", dataA}, {"b.bin", dataB}}});
}

// The program reads a source 1 MiB at a time: a dot at a line start that is
// the last byte of a read cannot be told yet, and must be judged with the
// bytes of the next read, whether it begins a data line or ends an article.
TEST(OptionForm, ADotThatEndsAReadIsJudgedWithTheNextRead) {
  constexpr std::size_t kRead = 1 << 20;
  test::EncodeOptions dots;
  dots.escapeLeadingDot = false;
  const std::string data(kRead + kRead / 4, '\x04');
  const std::string block = test::EncodeSinglePart(data, "dots.bin", dots);
  const std::string dataB = SeededBytes(300, kSeed + 10);
  const std::string blockB = EncodeSinglePart(dataB, "b.bin");
  // The padding that puts a line start of `body` at `offset` of the raw bytes.
  const auto padded = [](const std::string& text, std::size_t offset) {
    const std::string first = AsArticleBody("X-Pad: \r\n" + text);
    std::size_t lineStart = 0;
    for (std::size_t at = first.find('\n'); at != std::string::npos && at + 1 <= offset;
         at = first.find('\n', at + 1)) {
      lineStart = at + 1;
    }
    return AsArticleBody("X-Pad: " + std::string(offset - lineStart, 'p') + "\r\n" + text);
  };
  struct Case {
    const char* what;
    std::string raw;
    const std::string& decoded;
  };
  // A stuffed data line, and the "." line of the first article, at the last byte of the read.
  const std::string lineAtEdge = padded(block, kRead - 1) + AsArticleBody(blockB);
  const std::string half(kRead / 2, '\x04');
  const std::string halfBlock = test::EncodeSinglePart(half, "dots.bin", dots);
  const std::size_t unpadded = AsArticleBody("X-Pad: \r\n" + halfBlock).size();
  const std::string endAtEdge =
      AsArticleBody("X-Pad: " + std::string(kRead + 2 - unpadded, 'p') + "\r\n" + halfBlock) +
      AsArticleBody(blockB);
  ASSERT_EQ(endAtEdge.substr(kRead - 1, 4), ".\r\n=");
  ASSERT_EQ(lineAtEdge.substr(kRead - 2, 3), "\n..");
  const Case cases[] = {{"data line", lineAtEdge, data}, {"end line", endAtEdge, half}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "raw.txt", c.raw);
    ExpectOutcome(
        RunVorl({"--nntp", "./raw.txt"}, dir.path()), dir,
        {kBanner + "Decoded:  ./raw.txt --> ./dots.bin\r\n" + "Decoded:  ./raw.txt --> ./b.bin\r\n",
         kInfoNotice,
         0,
         {{"raw.txt", c.raw}, {"dots.bin", c.decoded}, {"b.bin", dataB}}});
  }
}

// What a script reads off the exit status: 0 for a clean run, 2 for a run
// with errors, 1 for a command line that cannot run (and then nothing is read).
TEST(OptionForm, TheExitStatusTellsErrorsFromSuccessAndRefusesBadCommandLines) {
  const std::string data = SeededBytes(150, kSeed + 6);
  const std::string block = EncodeSinglePart(data, "x.bin");
  const std::string usage =
      "usage: vorl [-o DIR] [-d] [--nntp] [--report FILE] [--] SOURCE...  (vorl --help tells "
      "more)\r\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    bool decoded;
  };
  const Case cases[] = {
      {{"-o", "out", "s.txt", "missing.txt"},
       kBanner + "Decoded:  s.txt --> out/x.bin\r\n" +
           "Cannot open sourcefile (missing.txt) [reason:2]\r\n" + Summary(1),
       kErrorNotice,
       2,
       true},
      {{"-o", "out", "s.txt", "-v"}, kBanner, "vorl: unknown option: -v\r\n" + usage, 1, false},
      {{"s.txt", "-o"}, kBanner, "vorl: -o needs a directory\r\n" + usage, 1, false},
      {{"-o", "s.txt", "s.txt"}, kBanner, "vorl: not a directory: s.txt\r\n", 1, false},
      {{"-o", "out"},
       kBanner + "Missing parameter (filename or filename*.* required) !\r\n" + kUsage,
       "",
       1,
       false},
      {{"-o", "out", "--help"}, kBanner + kUsage + kHelp, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ScratchDir dir;
    MakeDirectory(dir / "out");
    WriteFile(dir / "s.txt", block);
    Files files = {{"s.txt", block}};
    if (c.decoded) files["out/x.bin"] = data;
    ExpectOutcome(RunVorl(c.arguments, dir.path()), dir, {c.out, c.err, c.status, files});
  }
}

}  // namespace
}  // namespace vorl::e2e
