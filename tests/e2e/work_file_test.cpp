// The single-part work file "decode.tmp" across blocks: every block takes the
// place of what an earlier one left there, and only data that could not be
// stored stays under that name.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodeSinglePart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// Also where the old work file has a second name, which emptying it would
// empty as well: one a rename cut short between its link and its unlink
// leaves, or one planted there.
TEST(WorkFile, AnOldWorkFileGivesWayToTheNextBlock) {
  const std::string data = SeededBytes(5000, 41);
  const std::string source = EncodeSinglePart(data, "a.bin");
  for (const bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "with a second name" : "with one name");
    ScratchDir dir;
    WriteFile(dir / "s.txt", source);
    Files left = {{"s.txt", source}, {"a.bin", data}};
    if (secondName) {
      WriteFile(dir / "other", "someone's");
      ASSERT_EQ(::link((dir / "other").c_str(), (dir / "decode.tmp").c_str()), 0);
      left["other"] = "someone's";
    } else {
      WriteFile(dir / "decode.tmp", "left over by an earlier run");
    }
    ExpectOutcome(RunVorl({"./s.txt"}, dir.path()), dir,
                  {kBanner + "Decoded:  ./s.txt --> ./a.bin\r\n", kInfoNotice, 0, left});
  }
}

TEST(WorkFile, DataThatCannotBeStoredStayUnderTheWorkName) {
  const std::string first = SeededBytes(3000, 42);
  const std::string second = SeededBytes(7000, 43);
  // The second block's name holds its very bytes already, so its data stay in
  // decode.tmp; a block cut short after it leaves there the whole blocks of
  // 4096 bytes it decoded.
  const std::string cut = SeededBytes(5000, 44);
  const std::string cutShort =
      "=ybegin line=128 size=5000 name=c.bin\r\n" + test::EncodeLines(cut) + "=ybegin x\r\n";
  const std::string source =
      EncodeSinglePart(first, "a.bin") + EncodeSinglePart(second, "taken.bin");
  ScratchDir dir;
  WriteFile(dir / "s.txt", source);
  WriteFile(dir / "taken.bin", second);
  ExpectOutcome(
      RunVorl({"./s.txt"}, dir.path()), dir,
      {kBanner + "Decoded:  ./s.txt --> ./a.bin\r\nFile exists already: (./taken.bin)\r\n" +
           Summary(1),
       kErrorNotice,
       0,
       {{"s.txt", source}, {"a.bin", first}, {"taken.bin", second}, {"decode.tmp", second}}});

  WriteFile(dir / "t.txt", cutShort);
  ExpectOutcome(RunVorl({"./t.txt"}, dir.path()), dir,
                {kBanner + "Unexpected =ybegin in yEncoded file\r\nTamsel failed (reason: 1)\r\n" +
                     "'name=' not found in =ybegin line. (=ybegin x)\r\n" + Summary(2),
                 kErrorNotice,
                 0,
                 {{"s.txt", source},
                  {"t.txt", cutShort},
                  {"a.bin", first},
                  {"taken.bin", second},
                  {"decode.tmp", cut.substr(0, 4096)}}});
}

}  // namespace
}  // namespace vorl::e2e
