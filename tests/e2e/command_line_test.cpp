// The command line as a user meets it: argument counts, the debug switch, the
// two modes of the source argument and the end-of-run report.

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

using test::EncodeSinglePart;
using test::MakeDirectory;
using test::ReferenceCrc32;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// Base seed for the test data. Tests with several files add to it, so that each file gets its own
// bytes and a target with another file's contents is noticed.
constexpr std::uint32_t kSeed = 11;

// An expected outcome lists standard output, standard error, the exit code and the files left in
// the directory. Here the usage comes with exit code 1, and no file may appear.
TEST(CommandLine, NoArgumentPrintsMissingParameterAndUsage) {
  ScratchDir dir;
  ExpectOutcome(
      RunVorl({}, dir.path()), dir,
      {kBanner + "Missing parameter (filename or filename*.* required) !\r\n" + kUsage, "", 1, {}});
}

TEST(CommandLine, ThreeArgumentsAreRefusedAndNothingIsDecoded) {
  const std::string data = SeededBytes(300, kSeed);
  const std::string source = EncodeSinglePart(data, "x.bin");
  // The first case has a valid "/a" in second place, yet the third argument alone is enough to
  // refuse the run. That a.txt is the only file left shows that nothing was decoded.
  const std::vector<std::vector<std::string>> cases = {
      {"./a.txt", "/a", "more"},
      {"a.txt", "", ""},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments[2]);
    ScratchDir dir;
    WriteFile(dir / "a.txt", source);
    ExpectOutcome(
        RunVorl(arguments, dir.path()), dir,
        {kBanner + "Illegal additional parameters !\r\n" + kUsage, "", 1, {{"a.txt", source}}});
  }
}

TEST(CommandLine, SecondArgumentSwitchesDebugOnWhenItHoldsLowerCaseSlashA) {
  const std::string data = SeededBytes(1000, kSeed);
  const std::string block = EncodeSinglePart(data, "x.bin");
  // The debug lines depend on the block alone, and the block is the same in each case, so they are
  // built once.
  const std::string debugLines =
      "Decode file: (a.txt)\r\n" +
      GoodBlockDebugLines(block, "x.bin", 128, data.size(), ReferenceCrc32(data));
  struct Case {
    std::string second;
    bool debug;
  };
  // The switch is looked for anywhere in the argument: "x/ay" and "/abc" turn debug on just as
  // "/a" does. "/A" has the wrong case and "-a" the wrong sign, so they are ignored with a
  // warning.
  const Case cases[] = {
      {"/a", true}, {"x/ay", true}, {"/abc", true}, {"/A", false}, {"-a", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("second argument \"" + c.second + "\"");
    ScratchDir dir;
    WriteFile(dir / "a.txt", block);
    // Standard output is the same for every second argument that holds no "/a".
    const std::string warning = c.debug ? ""
                                        : "vorl: second argument ignored: " + c.second +
                                              " (quote a pattern: vorl '*.txt')\r\n";
    // Debug mode only adds lines between the banner and the "Decoded:" message; the decoded file
    // and the exit code are the same either way.
    ExpectOutcome(RunVorl({"a.txt", c.second}, dir.path()), dir,
                  {kBanner + (c.debug ? debugLines : "") + "Decoded:  a.txt --> x.bin\r\n",
                   warning,
                   0,
                   {{"a.txt", block}, {"x.bin", data}}});
  }
}

// The second match of an unquoted pattern lands in the second argument, where
// it would be passed over without a word.
TEST(CommandLine, IgnoredSecondArgumentIsNamedOnStandardErrorBeforeTheNotice) {
  const std::string dataA = SeededBytes(300, kSeed + 1);
  const std::string dataB = SeededBytes(300, kSeed + 2);
  const std::string blockA = EncodeSinglePart(dataA, "a.bin");
  const std::string blockB = EncodeSinglePart(dataB, "b.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", blockA);
  WriteFile(dir / "b.txt", blockB);
  // The "./" makes this a single-file run, so the target is named with the same prefix and
  // kInfoNotice is printed. The warning has to come before that notice, and b.txt must stay
  // undecoded.
  ExpectOutcome(
      RunVorl({"./a.txt", "b.txt"}, dir.path()), dir,
      {kBanner + "Decoded:  ./a.txt --> ./a.bin\r\n",
       "vorl: second argument ignored: b.txt (quote a pattern: vorl '*.txt')\r\n" + kInfoNotice,
       0,
       {{"a.txt", blockA}, {"b.txt", blockB}, {"a.bin", dataA}}});
}

// These words count as options only when they are the sole argument; the next test covers the
// other uses.
TEST(CommandLine, HelpAndVersionAlonePrintAndDecodeNothing) {
  struct Case {
    std::string argument;
    std::string out;
  };
  const Case cases[] = {
      {"--help", kBanner + kUsage + kHelp},
      {"-h", kBanner + kUsage + kHelp},
      {"--version", kBanner},
  };
  const std::string block = EncodeSinglePart(SeededBytes(100, kSeed), "x.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    // A file of that name is not decoded when the argument stands alone.
    WriteFile(dir / c.argument, block);
    // Help that was asked for exits with 0, whereas the usage printed for a missing argument exits
    // with 1.
    ExpectOutcome(RunVorl({c.argument}, dir.path()), dir, {c.out, "", 0, {{c.argument, block}}});
  }
}

TEST(CommandLine, HelpWordsAreFileNamesElsewhere) {
  const std::string data = SeededBytes(200, kSeed);
  const std::string block = EncodeSinglePart(data, "x.bin");
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  // A path in front of the word, or a second argument of either kind, makes it a file name again.
  // So does another spelling: "--HELP" is searched for as a pattern.
  const Case cases[] = {
      {{"./--help"}, kBanner + "Decoded:  ./--help --> ./x.bin\r\n", kInfoNotice},
      {{"--version", "/a"},
       kBanner + "Decode file: (--version)\r\n" +
           GoodBlockDebugLines(block, "x.bin", 128, data.size(), ReferenceCrc32(data)) +
           "Decoded:  --version --> x.bin\r\n",
       ""},
      {{"-h", "-h"},
       kBanner + "Decoded:  -h --> x.bin\r\n",
       "vorl: second argument ignored: -h (quote a pattern: vorl '*.txt')\r\n"},
      // A pattern that looks like an option and matches nothing gets a hint.
      {{"--HELP"},
       kBanner + "No files found to match (--HELP)\r\n",
       "vorl: --HELP is no option (vorl --help lists them)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDir dir;
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole argument is kept;
    // "./--help" gives "--help".
    const std::string name = c.arguments[0].substr(c.arguments[0].rfind('/') + 1);
    Files files;
    // The file is left out for "--HELP", since that case needs a pattern that matches nothing.
    if (name != "--HELP") {
      WriteFile(dir / name, block);
      files = {{name, block}, {"x.bin", data}};
    }
    ExpectOutcome(RunVorl(c.arguments, dir.path()), dir, {c.out, c.err, 0, files});
  }
}

TEST(CommandLine, SourceArgumentOfAtMost259CharactersIsAccepted) {
  const std::string data = SeededBytes(200, kSeed);
  const std::string block = EncodeSinglePart(data, "x.bin");
  // The length is split between a folder and a name because common file systems allow no more than
  // 255 bytes in one name.
  const std::string folder(200, 'd');

  {
    // 200 + 1 + 58 = 259 characters: decoded beside the source.
    ScratchDir dir;
    MakeDirectory(dir / folder);
    const std::string argument = folder + "/" + std::string(58, 'f');
    ASSERT_EQ(argument.size(), 259u);
    WriteFile(dir / argument, block);
    ExpectOutcome(RunVorl({argument}, dir.path()), dir,
                  {kBanner + "Decoded:  " + argument + " --> " + folder + "/x.bin\r\n",
                   kInfoNotice,
                   0,
                   {{argument, block}, {folder + "/x.bin", data}}});
  }
  // 200 + 1 + 59 = 260 is one character over the limit; the 300 characters without a slash show
  // that a bare name is held to it as well.
  for (const std::string& argument : {folder + "/" + std::string(59, 'f'), std::string(300, 'p')}) {
    SCOPED_TRACE(std::to_string(argument.size()) + " characters");
    ScratchDir dir;
    MakeDirectory(dir / folder);
    Files files;
    // Only the argument with a folder gets a real file, which proves that length and not a missing
    // file stops it. A name of 300 characters could not be created on common file systems.
    if (argument.find('/') != std::string::npos) {
      WriteFile(dir / argument, block);
      files[argument] = block;
    }
    // A parameter that is too long shows in the messages and in kErrorNotice, but the exit code
    // stays 0.
    ExpectOutcome(RunVorl({argument}, dir.path()), dir,
                  {kBanner + "Parameter too long (max. 259 characters) !\r\n" + Summary(1),
                   kErrorNotice, 0, files});
  }
}

// Without a separator the argument is a pattern, even when it holds no wildcard. The target then
// has no folder in front of it and standard error stays empty, unlike the run with "./a.txt"
// above.
TEST(CommandLine, BareNameIsSearchedAndDecodedIntoTheCurrentDirectoryWithoutNotice) {
  const std::string data = SeededBytes(500, kSeed);
  const std::string block = EncodeSinglePart(data, "x.bin");
  ScratchDir dir;
  WriteFile(dir / "a.txt", block);
  ExpectOutcome(
      RunVorl({"a.txt"}, dir.path()), dir,
      {kBanner + "Decoded:  a.txt --> x.bin\r\n", "", 0, {{"a.txt", block}, {"x.bin", data}}});
}

TEST(CommandLine, PatternThatMatchesNoOrdinaryFileIsReportedWithoutError) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "patterns match without case on Windows (the layer's tests cover its rules)";
  const std::string block = EncodeSinglePart(SeededBytes(100, kSeed), "x.bin");
  struct Case {
    std::string pattern;
    std::vector<std::string> files;
    std::vector<std::string> directories;
  };
  // Directories do not count as matches, whether the pattern is their exact name, as with "sub",
  // or a wildcard, as with "folder.txt".
  const Case cases[] = {
      {"*.nothing", {}, {}},
      {"sub", {}, {"sub"}},
      // Names that begin with a dot are hidden, and the search is case-sensitive.
      {"*.txt", {".hidden.txt", "A.TXT"}, {"folder.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ScratchDir dir;
    Files files;
    for (const std::string& name : c.files) {
      WriteFile(dir / name, block);
      files[name] = block;
    }
    for (const std::string& name : c.directories) MakeDirectory(dir / name);
    // Finding nothing is told on standard output only: no notice, exit code 0, and the files that
    // were passed over are unchanged.
    ExpectOutcome(RunVorl({c.pattern}, dir.path()), dir,
                  {kBanner + "No files found to match (" + c.pattern + ")\r\n", "", 0, files});
  }
}

TEST(CommandLine, NamesHoldingLowerCaseExeAreSkippedInPatternMode) {
  ScratchDir dir;
  Files files;
  // The names "b.exe.txt" and "e.executable" show that ".exe" need not be at the end for a file to
  // be skipped. The test is case-sensitive, so "c.EXE" is decoded.
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"a.exe", "a.bin"}, {"b.exe.txt", "b.bin"},    {"c.EXE", "c.bin"},
      {"d.txt", "d.bin"}, {"e.executable", "e.bin"},
  };
  std::uint32_t seed = kSeed;
  for (const auto& [source, target] : sources) {
    const std::string data = SeededBytes(150, ++seed);
    const std::string block = EncodeSinglePart(data, target);
    WriteFile(dir / source, block);
    files[source] = block;
    // Every source must still be there afterwards, but only the two that are not skipped gain a
    // target. Skipped files leave no message either, as the expected output shows.
    if (target == "c.bin" || target == "d.bin") files[target] = data;
  }
  ExpectOutcome(
      RunVorl({"*"}, dir.path()), dir,
      {kBanner + "Decoded:  c.EXE --> c.bin\r\nDecoded:  d.txt --> d.bin\r\n", "", 0, files});
}

TEST(CommandLine, PatternModeTakesFilesInByteOrderAndNamesEachInDebugMode) {
  ScratchDir dir;
  const std::string dataA = SeededBytes(400, kSeed + 1);
  const std::string dataB = SeededBytes(300, kSeed + 2);
  const std::string blockA = EncodeSinglePart(dataA, "a.bin");
  const std::string blockB = EncodeSinglePart(dataB, "b.bin");
  // b.txt is created before a.txt, so the expected order, a first, cannot come from the order of
  // creation.
  WriteFile(dir / "b.txt", blockB);
  WriteFile(dir / "a.txt", blockA);
  // This directory matches "*.txt" too and must be passed over without a message.
  MakeDirectory(dir / "c.txt");
  // The output of one file is complete before the next begins: its "Decode file:" line, the debug
  // lines of its block, then "Decoded:".
  const std::string expected =
      kBanner + "Decode file: (a.txt)\r\n" +
      GoodBlockDebugLines(blockA, "a.bin", 128, dataA.size(), ReferenceCrc32(dataA)) +
      "Decoded:  a.txt --> a.bin\r\n" + "Decode file: (b.txt)\r\n" +
      GoodBlockDebugLines(blockB, "b.bin", 128, dataB.size(), ReferenceCrc32(dataB)) +
      "Decoded:  b.txt --> b.bin\r\n";
  ExpectOutcome(RunVorl({"*.txt", "/a"}, dir.path()), dir,
                {expected,
                 "",
                 0,
                 {{"a.txt", blockA}, {"b.txt", blockB}, {"a.bin", dataA}, {"b.bin", dataB}}});
}

TEST(CommandLine, ArgumentWithSeparatorNamesOneFileThatMayFailToOpen) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "a backslash is part of a POSIX name but separates directories on Windows";
  const std::string block = EncodeSinglePart(SeededBytes(100, kSeed), "x.bin");
  // The reason is the system's error number: 2 for a name that does not exist, 21 for a directory.
  // In ".\*.txt" the backslash selects single-file mode, but on POSIX it is an ordinary character
  // of the name, so the open fails with 2.
  struct Case {
    std::string argument;
    int reason;
    bool hint;  // a pattern taken for a name, which standard error explains
  };
  // A wildcard is not expanded in single-file mode; a directory does not open as a source.
  const Case cases[] = {
      {"./*.txt", 2, true}, {".\\*.txt", 2, true}, {"./missing.txt", 2, false},
      {"./sub", 21, false}, {"sub/", 21, false},
  };
  // Printed only for an argument that holds a wildcard; "./missing.txt" fails with the same number
  // but gets no hint.
  const std::string hint =
      "vorl: a pattern matches in the current directory only: cd DIR && vorl 'PATTERN', or "
      "vorl -o DIR 'DIR/PATTERN'\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    WriteFile(dir / "a.txt", block);
    MakeDirectory(dir / "sub");
    // The hint precedes kErrorNotice, and the exit code is 0 although the source did not open.
    // a.txt would match the wildcards, so its being left alone shows that they were not expanded.
    ExpectOutcome(RunVorl({c.argument}, dir.path()), dir,
                  {kBanner + "Cannot open sourcefile (" + c.argument +
                       ") [reason:" + std::to_string(c.reason) + "]\r\n" + Summary(1),
                   (c.hint ? hint : "") + kErrorNotice,
                   0,
                   {{"a.txt", block}}});
  }
}

}  // namespace
}  // namespace vorl::e2e
