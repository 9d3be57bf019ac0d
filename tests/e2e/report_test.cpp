// --report FILE: the run's events as JSON Lines, read back here with an
// independent parser (Python's json module), while standard output and the
// files stay what they are without the report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodeLines;
using test::EncodeMultipart;
using test::EncodePart;
using test::EncodeSinglePart;
using test::MakeDirectory;
using test::ReadFile;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

bool HavePython() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

// Each line of the report at `path` parsed strictly (json.loads refuses
// what is no JSON) and written again with sorted keys and only ASCII, one a
// line; a line that is no object with a "type" or does not end with a line
// feed is given as "BAD: " and the line.
std::string ParsedReport(const std::string& dir, const std::string& report) {
  const std::string script =
      "import json,sys\n"
      "data=open(sys.argv[1],'rb').read()\n"
      "for raw in data.split(b'\\n')[:-1]:\n"
      "  try:\n"
      "    o=json.loads(raw.decode('utf-8'))\n"
      "    assert isinstance(o,dict) and isinstance(o.get('type'),str)\n"
      "    print(json.dumps(o,sort_keys=True))\n"
      "  except Exception:\n"
      "    print('BAD: '+repr(raw))\n"
      "if not data.endswith(b'\\n'): print('BAD: no line feed at the end')\n";
  WriteFile(dir + "/check.py", script);
  const std::string command = "cd '" + dir + "' && python3 check.py '" + report + "' > parsed.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ReadFile(dir + "/parsed.txt");
}

// Every kind of event, over names that a JSON writer gets wrong: controls,
// quotes, a backslash, bytes that are no UTF-8, and names that end as the
// program's messages with a number do.
TEST(Report, EveryEventOverHostileNamesParsesAsJson) {
  if (test::TargetIsWindows()) GTEST_SKIP() << "names that are no UTF-8 are POSIX names";
  if (!HavePython()) GTEST_SKIP() << "no python3 to parse the report";
  const std::string plain = SeededBytes(300, 11);
  const std::string damaged = SeededBytes(200, 12);
  const std::string hostile = SeededBytes(100, 13);
  const std::string bad = SeededBytes(90, 14);
  const std::string whole = SeededBytes(5000, 15);
  const std::vector<std::string> parts = EncodeMultipart(whole, "m.bin", 2000);
  const std::string partial = SeededBytes(3000, 16);
  const std::string y = SeededBytes(100, 17);
  const std::string after = SeededBytes(80, 18);

  const std::string crcBlock = test::SinglePartHeader(200, "crc.bin") + EncodeLines(damaged) +
                               test::SinglePartTrailer(200, 0x12345678);
  const std::string cutBlock =
      test::SinglePartHeader(5000, "cut.bin") + EncodeLines(SeededBytes(500, 19));
  const std::string hostileName = "c\x01\x1b\"q(code=28).bin";

  ScratchDir dir;
  MakeDirectory(dir / "out");
  const std::string weird = "we\"ird\\(code=28).txt";
  WriteFile(dir / weird, EncodeSinglePart(plain, "plain.bin") + crcBlock +
                             EncodeSinglePart(hostile, hostileName) +
                             EncodeSinglePart(bad, "bad\xff.bin"));
  WriteFile(dir / "m1.txt", parts[0] + parts[2] + EncodePart(partial, "inc.bin", 1, 1, 1000));
  WriteFile(dir / "m2.txt", parts[1] + parts[0]);
  WriteFile(dir / "cut.txt", cutBlock + EncodeSinglePart(after, "after.bin"));
  WriteFile(dir / "y.txt", EncodePart(y, "y.bin", 1, 1, 50));
  WriteFile(dir / "out/y.bin(100).dec", "1,100\r\n");
  WriteFile(dir / "out/y.bin(100).tmp", std::string(100, '\0'));
  MakeDirectory(dir / "out/y.bin(100).dec.des");

  const std::vector<std::string> sources = {weird,     "m1.txt", "m2.txt",
                                            "cut.txt", "y.txt",  "gone (code=28)"};
  std::vector<std::string> plainArguments = {"-o", "out"};
  plainArguments.insert(plainArguments.end(), sources.begin(), sources.end());
  std::vector<std::string> reportArguments = {"--report", "r.jsonl", "-o", "out"};
  reportArguments.insert(reportArguments.end(), sources.begin(), sources.end());

  // The same run without a report, in a copy of the directory, prints the same.
  ScratchDir twin;
  MakeDirectory(twin / "out");
  for (const auto& [name, content] : test::ListFiles(dir.path())) WriteFile(twin / name, content);
  MakeDirectory(twin / "out/y.bin(100).dec.des");
  const test::RunResult without = RunVorl(plainArguments, twin.path());
  const test::RunResult with = RunVorl(reportArguments, dir.path());
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  EXPECT_EQ(with.exitStatus, 2);
  EXPECT_EQ(without.exitStatus, 2);
  std::map<std::string, std::string> files = test::ListFiles(dir.path());
  EXPECT_EQ(files.erase("r.jsonl"), 1u);
  EXPECT_TRUE(files == test::ListFiles(twin.path())) << "the report changed the files left";

  const std::string crc = [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", test::ReferenceCrc32(damaged));
    return std::string(text);
  }();
  const std::string w = "\"we\\\"ird\\\\(code=28).txt\"";
  EXPECT_EQ(
      ParsedReport(dir.path(), "r.jsonl"),
      "{\"marked\": false, \"name\": \"out/plain.bin\", \"source\": " + w +
          ", \"type\": \"stored\"}\n"
          "{\"message\": \"Corrupt yEnc binary - CRC mismatch (crc(crc=" +
          crc + ").bin)\", \"source\": " + w +
          ", \"type\": \"failure\"}\n"
          "{\"mark\": \"crc\", \"marked\": true, \"name\": \"out/crc(crc=" +
          crc + ").bin\", \"source\": " + w +
          ", \"type\": \"stored\"}\n"
          "{\"marked\": false, \"name\": \"out/c\\u0001\\u001b\\\"q(code=28).bin\", \"source\": " +
          w +
          ", \"type\": \"stored\"}\n"
          "{\"marked\": false, \"name\": {\"bytes\": \"b3V0L2JhZP8uYmlu\"}, \"source\": " +
          w +
          ", \"type\": \"stored\"}\n"
          "{\"begin\": 1, \"end\": 2000, \"missing\": [[2001, 5000]], \"part\": 1, \"partInfo\": "
          "\"out/m.bin(5000).dec\", \"posting\": \"out/m.bin\", \"source\": \"m1.txt\", \"type\": "
          "\"part\"}\n"
          "{\"begin\": 4001, \"end\": 5000, \"missing\": [[2001, 4000]], \"part\": 3, "
          "\"partInfo\": "
          "\"out/m.bin(5000).dec\", \"posting\": \"out/m.bin\", \"source\": \"m1.txt\", \"type\": "
          "\"part\"}\n"
          "{\"begin\": 1, \"end\": 1000, \"missing\": [[1001, 3000]], \"part\": 1, \"partInfo\": "
          "\"out/inc.bin(3000).dec\", \"posting\": \"out/inc.bin\", \"source\": \"m1.txt\", "
          "\"type\": \"part\"}\n"
          "{\"begin\": 2001, \"end\": 4000, \"missing\": [], \"part\": 2, \"partInfo\": "
          "\"out/m.bin(5000).dec\", \"posting\": \"out/m.bin\", \"source\": \"m2.txt\", \"type\": "
          "\"part\"}\n"
          "{\"name\": \"out/m.bin\", \"source\": \"m2.txt\", \"type\": \"completed\"}\n"
          "{\"name\": \"out/m.bin\", \"part\": 1, \"source\": \"m2.txt\", \"type\": "
          "\"duplicate\"}\n"
          "{\"message\": \"Unexpected =ybegin in yEncoded file\", \"source\": \"cut.txt\", "
          "\"type\": \"failure\"}\n"
          "{\"message\": \"Tamsel failed (reason: 1)\", \"reason\": 1, \"source\": \"cut.txt\", "
          "\"type\": \"failure\"}\n"
          "{\"marked\": false, \"name\": \"out/after.bin\", \"source\": \"cut.txt\", \"type\": "
          "\"stored\"}\n"
          "{\"errno\": 21, \"message\": \"AddPart: Cannot create temporary part file "
          "(out/y.bin(100).dec.des) [reason: 21]\", \"part\": 1, \"source\": \"y.txt\", "
          "\"type\": \"failure\"}\n"
          "{\"errno\": 2, \"message\": \"Cannot open sourcefile (gone (code=28)) [reason:2]\", "
          "\"source\": \"gone (code=28)\", \"type\": \"notOpened\"}\n"
          "{\"corruptParts\": 0, \"errorCount\": 4, \"filesRead\": 5, \"filesStored\": 6, "
          "\"incomplete\": [{\"missing\": [[1001, 3000]], \"partInfo\": "
          "\"out/inc.bin(3000).dec\"}], "
          "\"memoryRanShort\": false, \"partsRecorded\": 4, \"storedWithErrors\": 1, \"type\": "
          "\"summary\"}\n");
}

// A report that cannot be written is said once on standard error; the run
// goes on, and standard output, the files and the exit status are as they
// are without a report. "-" puts the report on standard error.
TEST(Report, WhereTheReportGoesAndWhenItCannotBeWritten) {
  const std::string data = SeededBytes(120, 21);
  const std::string block = EncodeSinglePart(data, "a.bin");
  const std::string stored = kBanner + "Decoded:  s.txt --> a.bin\r\n";
  struct Case {
    const char* name;
    std::string report;
    std::string errStart;  // what standard error starts with
    bool posixOnly;
  };
  const Case cases[] = {
      {"into a folder that is not there", "none/r.jsonl",
       "vorl: cannot write the report: No such file or directory\r\n" + kInfoNotice, false},
      {"onto a full disk", "/dev/full",
       kInfoNotice + "vorl: cannot write the report: No space left on device\r\n", true},
      {"to standard error", "-",
       "{\"type\":\"stored\",\"source\":\"s.txt\",\"name\":\"a.bin\",\"marked\":false}\n" +
           kInfoNotice,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && test::TargetIsWindows()) continue;
    ScratchDir dir;
    WriteFile(dir / "s.txt", block);
    const test::RunResult run = RunVorl({"--report", c.report, "s.txt"}, dir.path());
    EXPECT_EQ(run.out, stored);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
    EXPECT_EQ(run.err.find("cannot write", c.errStart.size()), std::string::npos) << "said twice";
    EXPECT_EQ(test::ReadFile(dir / "a.bin"), data);
  }
  // The report is standard error's last line there: one summary object.
  ScratchDir dir;
  WriteFile(dir / "s.txt", block);
  const test::RunResult run = RunVorl({"--report=-", "s.txt"}, dir.path());
  EXPECT_NE(run.err.find("\n{\"type\":\"summary\",\"errorCount\":0,"), std::string::npos)
      << run.err;
}

TEST(Report, WithoutAFileNameTheCommandLineIsRefused) {
  ScratchDir dir;
  const test::RunResult run = RunVorl({"s.txt", "--report"}, dir.path());
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err.substr(0, 31), "vorl: --report needs a file\r\nus");
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace vorl::e2e
