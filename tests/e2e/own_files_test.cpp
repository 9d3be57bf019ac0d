// The files that a run makes for itself (the single-part work file, a
// posting's work file, fill file, part-info file and its temporary file) lie
// in directories that others may write to. Whatever stands under one of those
// names, a symbolic link, a second name of someone's file or a FIFO, the run
// never writes through it, never creates a file elsewhere and never hangs:
// the step that needs the name fails with its usual message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodePart;
using test::EncodeSinglePart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

struct PlantedCase {
  const char* label;
  // Plants something in the output directory `out`, beside the user's own
  // file "victim" one level up.
  std::function<void(const ScratchDir& dir)> plant;
  std::string source;
  std::string messages;
  int errors;
  Files left;  // regular files in the output directory besides a.txt
};

void Plant(bool ok, const char* what) { ASSERT_TRUE(ok) << what << ": " << std::strerror(errno); }

TEST(OwnFiles, NothingPlantedUnderAnOwnNameTurnsAWriteElsewhere) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "symbolic links and FIFOs planted by a POSIX test are no Windows files; the "
                    "layer's tests cover devices and reserved names";
  const std::string x = SeededBytes(10, 501);
  const std::string x2 = SeededBytes(20, 502);
  const std::string y = SeededBytes(100, 503);
  const std::string single = EncodeSinglePart(x, "x.bin") + EncodeSinglePart(x2, "x2.bin");
  const std::string part = EncodePart(y, "y.bin", 1, 1, 50);
  const std::string victim = SeededBytes(100, 504);
  const auto link = [](const char* target, const char* name) {
    return [=](const ScratchDir& dir) {
      Plant(::symlink(target, (dir / ("out/" + std::string(name))).c_str()) == 0, "symlink");
    };
  };
  const auto fifo = [](const char* name) {
    return [=](const ScratchDir& dir) {
      Plant(::mkfifo((dir / ("out/" + std::string(name))).c_str(), 0644) == 0, "mkfifo");
    };
  };
  const PlantedCase cases[] = {
      {"link as the single-part work file",
       link("../victim", "decode.tmp"),
       single,
       "AutoDecode: Cannot create DesFile (decode.tmp)\r\n",
       1,
       {}},
      {"FIFO as the single-part work file",
       fifo("decode.tmp"),
       single,
       "AutoDecode: Cannot create DesFile (decode.tmp)\r\n",
       1,
       {}},
      {"link as the work file of a posting",
       [&](const ScratchDir& dir) {
         link("../victim", "y.bin(100).tmp")(dir);
         WriteFile(dir / "out/y.bin(100).dec", "1,100\r\n");
       },
       part + single,
       "AutoDecode: Cannot create DesFile (y.bin(100).tmp)\r\n"
       "Decoded:  a.txt --> x.bin\r\nDecoded:  a.txt --> x2.bin\r\n",
       1,
       {{"y.bin(100).dec", "1,100\r\n"}, {"x.bin", x}, {"x2.bin", x2}}},
      {"link as the fill file of a new posting",
       link("../created", "y.bin(100).new"),
       part,
       "AutoDecode: Cannot create DesFile (y.bin(100).tmp)\r\n",
       1,
       {{"y.bin(100).dec", "1,100\r\n"}}},
      {"link as the temporary part-info file",
       link("../victim", "y.bin(100).dec.des"),
       part + single,
       "Cannot create part-info-file (y.bin(100).dec)\r\n"
       "Decoded:  a.txt --> x.bin\r\nDecoded:  a.txt --> x2.bin\r\n",
       1,
       {{"x.bin", x}, {"x2.bin", x2}}},
      {"second name of someone's file as the temporary part-info file",
       [](const ScratchDir& dir) {
         Plant(::link((dir / "victim").c_str(), (dir / "out/y.bin(100).dec.des").c_str()) == 0,
               "link");
       },
       part,
       "Cannot create part-info-file (y.bin(100).dec)\r\n",
       1,
       {}},
      {"FIFO as the temporary part-info file",
       fifo("y.bin(100).dec.des"),
       part,
       "Cannot create part-info-file (y.bin(100).dec)\r\n",
       1,
       {}},
      // A record that is there but will not open may be that of a finished
      // posting: it is not started again.
      {"dangling link as the part-info file",
       link("../nothing", "y.bin(100).dec"),
       part,
       "Cannot create part-info-file (y.bin(100).dec)\r\n",
       1,
       {}},
      {"FIFO as the part-info file of a posting in progress",
       [&](const ScratchDir& dir) {
         fifo("y.bin(100).dec")(dir);
         WriteFile(dir / "out/y.bin(100).tmp", Unfilled(100));
       },
       part,
       "AddPart:  Part Info File not found (y.bin(100).dec)\r\n",
       1,
       {{"y.bin(100).tmp", y.substr(0, 50) + Unfilled(50)}}},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    test::MakeDirectory(dir / "out");
    WriteFile(dir / "victim", victim);
    WriteFile(dir / "out/a.txt", c.source);
    c.plant(dir);
    const test::RunResult run = RunVorl({"a.txt"}, dir / "out", {.killAfterSeconds = 20});
    EXPECT_TRUE(run.out == kBanner + c.messages + Summary(c.errors)) << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, kErrorNotice);
    EXPECT_EQ(run.exitStatus, 0);
    Files left = c.left;
    left["a.txt"] = c.source;
    ExpectFiles(dir / "out", left);
    EXPECT_TRUE(test::ReadFile(dir / "victim") == victim) << "the user's file was written";
    EXPECT_FALSE(test::Exists(dir / "created")) << "a file was created outside";
    EXPECT_FALSE(test::Exists(dir / "nothing")) << "a file was created outside";
  }
}

// The single-part work file holds the name "decode.tmp" for as long as its
// data are not stored, so a block announced under that very name finds it
// taken.
// The work file itself is another file under that name, although it holds the
// very bytes: the block takes a numbered name, and is not left where the next
// single part would empty it.
TEST(OwnFiles, BlockNamedLikeTheWorkFileFindsItsNameTaken) {
  const std::string source = "=ybegin line=128 size=1 name=decode.tmp\r\n+\r\n=yend size=1\r\n";
  ScratchDir dir;
  WriteFile(dir / "s.txt", source);
  ExpectOutcome(RunVorl({"./s.txt"}, dir.path()), dir,
                {kBanner + "File exists already: (./decode.tmp)\r\n" +
                     "Decoded:  ./s.txt --> ./decode(1).tmp\r\n" + Summary(1),
                 kErrorNotice,
                 0,
                 {{"s.txt", source}, {"decode(1).tmp", "\x01"}}});
}

}  // namespace
}  // namespace vorl::e2e
