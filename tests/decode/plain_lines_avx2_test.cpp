// The SIMD kernels for runs of plain lines against the reference form, result
// and output bytes alike, where a kernel that reads the text in blocks across
// line ends is most likely to go wrong: at the edges of its blocks, at the
// edges of the text and of the room, around the length limit of a line, and
// over long texts as the body decoder hands them over. Text and output lie
// flush against unmapped pages, so that a read past the text or a write past
// the room faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decode/line_kernel.h"
#include "decode/plain_lines.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/kernels.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// Seeded bytes encoded as plain lines of `lineLength` characters, escaped
// where they must be and otherwise with probability escapesIn256 / 256, ended
// by CR LF or by a lone LF; `size` characters or a few more.
std::string EncodedLines(std::size_t size, std::uint32_t seed, unsigned escapesIn256,
                         std::size_t lineLength, bool bareLineFeeds = false) {
  return test::EncodeLinesToSize(test::SeededBytes(size, seed),
                                 test::SeededBytes(size, seed + 7919), escapesIn256, lineLength,
                                 bareLineFeeds ? "\n" : "\r\n", size);
}

// Plain lines to follow a short case, so that a kernel reads on in blocks
// past the place under test.
std::string Tail() { return EncodedLines(500, 77, 8, 45); }

class PlainLinesSimdTest : public test::KernelTest<LineKernel> {
 protected:
  static void SetUpTestSuite() {
    text_ = new test::GuardedBuffer(kBufferSize);
    out_ = new test::GuardedBuffer(kBufferSize);
  }
  static void TearDownTestSuite() {
    delete text_;
    delete out_;
    text_ = nullptr;
    out_ = nullptr;
  }
  void SetUp() override {
    KernelTest::SetUp();
    ASSERT_TRUE(text_->ok() && out_->ok());
  }

  // Places `text` so that it ends at an unmapped page, as from now on every
  // text that Run is given with the same end.
  static std::string_view Place(std::string_view text) {
    EXPECT_LE(text.size(), text_->capacity());
    char* at = reinterpret_cast<char*>(text_->EndingAtGuard(text.size()));
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }

  // Runs the kernel in hand on `text` (which Place has put in place) with an
  // output of `room` bytes that ends at an unmapped page, and compares result
  // and output with the reference. `what` names the case.
  static testing::AssertionResult Run(std::string_view text, std::size_t room,
                                      const std::string& what, PlainLinesResult* taken = nullptr) {
    std::uint8_t* out = out_->EndingAtGuard(room);
    std::memset(out, 0xC3, room);
    const PlainLinesResult result = DecodePlainLines(text.data(), text.size(), out, room);
    std::vector<std::uint8_t> expectedOut(room + 1);
    const PlainLinesResult expected =
        DecodePlainLinesScalar(text.data(), text.size(), expectedOut.data(), room);
    if (taken != nullptr) *taken = expected;
    const auto describe = [&]() {
      std::string description = what + ", text of " + std::to_string(text.size()) +
                                " bytes, room " + std::to_string(room);
      if (text.size() <= 200) description.append(" ").append(test::AsLiteral(text));
      return description;
    };
    if (result.consumed != expected.consumed || result.produced != expected.produced) {
      return testing::AssertionFailure()
             << describe() << ": consumed " << result.consumed << ", produced " << result.produced
             << "; the reference " << expected.consumed << ", " << expected.produced;
    }
    for (std::size_t i = 0; i < expected.produced; ++i) {
      if (out[i] != expectedOut[i]) {
        return testing::AssertionFailure()
               << describe() << ": output byte " << i << " is " << int{out[i]} << ", the reference "
               << int{expectedOut[i]};
      }
    }
    return testing::AssertionSuccess();
  }

  // Runs the text as the body decoder does: call after call, each with the
  // room that its 4096-byte block has left, past a line that ends a run.
  static void RunAsTheDecoder(const std::string& whole, const std::string& what) {
    const std::string_view text = Place(whole);
    std::size_t done = 0;
    std::size_t pending = 0;
    while (done < text.size()) {
      PlainLinesResult taken;
      ASSERT_TRUE(
          Run(text.substr(done), 4096 - pending, what + " at " + std::to_string(done), &taken));
      if (taken.consumed == 0) {
        // The decoder reads this line on its own; take it as decoded whole.
        const std::size_t lineFeed = text.find('\n', done);
        done = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        pending = 0;
        continue;
      }
      done += taken.consumed;
      pending = (pending + taken.produced) % 4096;
    }
  }

  static test::GuardedBuffer* text_;
  static test::GuardedBuffer* out_;
};

test::GuardedBuffer* PlainLinesSimdTest::text_ = nullptr;
test::GuardedBuffer* PlainLinesSimdTest::out_ = nullptr;

TEST_P(PlainLinesSimdTest, EveryRoomUpTo300) {
  // Lines of many lengths, so that room runs out at every place in a line.
  std::string whole;
  for (std::size_t length = 0; whole.size() < 1500; length = (length * 7 + 5) % 97) {
    // One line of `length` characters, or one more where an escape ends it.
    whole += EncodedLines(length + 1, static_cast<std::uint32_t>(length), 12,
                          std::max<std::size_t>(length, 1));
  }
  const std::string_view text = Place(whole);
  for (std::size_t room = 0; room <= 300; ++room) {
    ASSERT_TRUE(Run(text, room, "lines of many lengths"));
  }
  for (std::size_t start = 0; start < 200; ++start) {
    ASSERT_TRUE(Run(text.substr(start), 4096, "from byte " + std::to_string(start)));
  }
}

TEST_P(PlainLinesSimdTest, LoneEscapeBeforeTheLineEndAtEveryOffset) {
  const std::string before = EncodedLines(300, 11, 0, 37);
  const std::string tail = Tail();
  for (const char* end : {"\r\n", "\n"}) {
    for (std::size_t offset = 0; offset <= 200; ++offset) {
      std::string line(offset, 'a');
      const std::string kept = before.substr(0, offset % 3 == 0 ? 0 : 2 * offset);
      ASSERT_TRUE(Run(Place(kept + line + "=" + end + "next\r\n" + tail), 4096,
                      "lone = after " + std::to_string(offset)));
      // An escaped "=" and an escape pair end the line well.
      ASSERT_TRUE(Run(Place(kept + line + "==" + end + "next\r\n" + tail), 4096,
                      "== after " + std::to_string(offset)));
      ASSERT_TRUE(Run(Place(kept + line + "=a" + end + "next\r\n" + tail), 4096,
                      "=a after " + std::to_string(offset)));
      ASSERT_TRUE(Run(Place(kept + line + "===" + end + "next\r\n" + tail), 4096,
                      "=== after " + std::to_string(offset)));
    }
  }
}

TEST_P(PlainLinesSimdTest, RunsOfEqualsSignsAcrossBlocks) {
  const std::string tail = Tail();
  for (std::size_t run = 1; run <= 6; ++run) {
    for (std::size_t offset = 0; offset <= 140; ++offset) {
      const std::string line = std::string(offset, 'q') + std::string(run, '=') + "b";
      std::string text = line + "\r\n" + line + "\r\n";
      // The same run ending a line, and one beginning a line.
      text += std::string(offset, 'q') + std::string(run, '=') + "\r\n";
      text += std::string(run, '=') + "y" + std::string(offset, 'q') + "\r\n";
      ASSERT_TRUE(Run(Place(text + tail), 4096,
                      std::to_string(run) + " = after " + std::to_string(offset)));
    }
  }
}

TEST_P(PlainLinesSimdTest, CarriageReturnWithoutLineFeedAtEveryOffset) {
  const std::string tail = Tail();
  for (std::size_t offset = 0; offset <= 200; ++offset) {
    const std::string lead = EncodedLines(offset, 21, 8, 50).substr(0, offset);
    for (const char* after : {"a", "\r\n", "=a", "\r\r\n", ""}) {
      ASSERT_TRUE(Run(Place(lead + "\r" + after + "\r\nmore\r\n" + tail), 4096,
                      "CR at " + std::to_string(offset)));
    }
    // The text ends in the carriage return.
    ASSERT_TRUE(Run(Place(lead + "\r"), 4096, "CR at the end after " + std::to_string(offset)));
  }
}

TEST_P(PlainLinesSimdTest, KeywordLineStartAtEveryOffset) {
  const std::string tail = Tail();
  for (std::size_t offset = 0; offset <= 200; ++offset) {
    // The line begins at `offset`: at the start of the text, after a lone LF
    // (odd offsets) or after CR LF (even ones).
    std::string lead;
    if (offset > 0) lead = std::string(offset - 1 - (offset % 2 == 0), 'k');
    if (offset > 0) lead += offset % 2 == 1 ? "\n" : "\r\n";
    for (const char* start : {"=y", "=yend size=1\r\n", "=Y", "=x", "y=", "=", "==y"}) {
      ASSERT_TRUE(Run(Place(lead + start + "\r\n" + tail), 4096,
                      std::string(start) + " at " + std::to_string(offset)));
    }
  }
}

TEST_P(PlainLinesSimdTest, BlockEdgesMeetRoomEdges) {
  // What a kernel carries from one block to the next (an escape, a carriage
  // return, a line start, an "=" that begins a line), placed to straddle the
  // edges of blocks of 16, 32 and 64 characters, with the room ending on both
  // sides of the same edge, where a kernel's last block is a short one.
  const char* const patterns[] = {"=J", "==J", "\r\n", "=\r\n", "\n=y", "\n=J", "\r=", "\0"};
  const std::string tail = Tail();
  for (const std::size_t edge : {std::size_t{64}, std::size_t{128}}) {
    for (const char* pattern : patterns) {
      const std::string_view cut(pattern, std::strlen(pattern) + (pattern[0] == '\0'));
      for (std::size_t before = 1; before <= cut.size() && before <= 3; ++before) {
        std::string text = EncodedLines(edge, 5, 8, 41).substr(0, edge - before);
        text.append(cut).append("abc\r\n").append(tail);
        for (const std::size_t room :
             {edge - 2, edge - 1, edge, edge + 1, edge + 40, std::size_t{4096}}) {
          ASSERT_TRUE(Run(Place(text), room,
                          test::AsLiteral(std::string(cut)) + " across byte " +
                              std::to_string(edge) + " at " + std::to_string(before)));
        }
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, CarriedStateAtEveryOffsetOfATextWithManyEscapes) {
  // A kernel may take a text whose start holds many "=" another way than one
  // with few: what a block carries to the next, at every offset of the first
  // blocks of such a text (the first place under test, at offset 0, is at its
  // very start), with the room ending on both sides of it.
  const char* const patterns[] = {"=J",    "==J",  "==y", "\r\n", "=\r\n", "\n=y",
                                  "\n==y", "\n=J", "\r=", "=y",   "\0"};
  const std::string lead = EncodedLines(300, 31, 256, 61);
  const std::string tail = EncodedLines(700, 32, 256, 45);
  for (const char* pattern : patterns) {
    const std::string_view cut(pattern, std::strlen(pattern) + (pattern[0] == '\0'));
    for (std::size_t offset = 0; offset <= 200; ++offset) {
      const std::string text = lead.substr(0, offset) + std::string(cut) + "abc\r\n" + tail;
      const std::string what = test::AsLiteral(std::string(cut)) + " at " + std::to_string(offset);
      for (const std::size_t room : {offset, offset + 1, offset + 70, std::size_t{4096}}) {
        ASSERT_TRUE(Run(Place(text), room, what));
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, PairsAcrossBlockAndCallEdgesOfATextWithManyEscapes) {
  // Where a text with many "=" is taken in blocks that look one character
  // back, what stands before a block decides how it decodes: a clean block
  // that ends on each character of a line end, an escape whose "=" ends one
  // block, runs of "=" whose pairing crosses an edge, a stray carriage return
  // at an edge. Each is placed on the edges of the third and fourth blocks of
  // a call, and the calls start at every offset of the first 70 characters,
  // so that the same bytes meet a call's first block and its later ones.
  const char* const patterns[] = {"ab\r\n", "ab\r", "=J",    "==J",  "===J", "====\r\n",
                                  "\n==y",  "\r=J", "=\r\n", "x\rQ", "\n=J"};
  const std::string lead = EncodedLines(400, 41, 256, 59);
  const std::string tail = EncodedLines(700, 42, 256, 47);
  for (const char* pattern : patterns) {
    const std::string cut(pattern);
    for (const std::size_t edge : {std::size_t{192}, std::size_t{256}}) {
      for (std::size_t into = 0; into <= cut.size(); ++into) {
        const std::string text = lead.substr(0, edge + 70 - into) + cut + "\r\n" + tail;
        const std::string_view placed = Place(text);
        for (std::size_t start = 0; start < 70; ++start) {
          ASSERT_TRUE(Run(placed.substr(start), 4096,
                          test::AsLiteral(cut) + " " + std::to_string(into) + " before byte " +
                              std::to_string(edge + 70) + ", from " + std::to_string(start)));
        }
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, LineEndAtEveryOffsetOfABlockWithoutEscapes) {
  // Lines without escapes, so that a block may hold a line end and nothing
  // else to remove, which a kernel may store in two pieces, the second read
  // and written past the block: the line end at every offset of two blocks,
  // the next line of many lengths, the text and the room ending on both sides
  // of what such a store reaches. Some of the ends are not plain.
  const std::string ends[] = {"\r\n",     "\n\n", "\n", "\n\r\n", "\r\r\n", std::string("\0\n", 2),
                              "\r\n\r\n", "\rx\n"};
  for (const std::string& end : ends) {
    for (std::size_t lead = 0; lead < 130; ++lead) {
      for (const std::size_t next : {0, 1, 60, 61, 62, 63, 64, 65, 66, 130}) {
        const std::string text =
            std::string(lead, 'w') + end + std::string(next, 'x') + "\r\n" + "after\r\n";
        const std::string what = test::AsLiteral(end) + " after " + std::to_string(lead) +
                                 ", then " + std::to_string(next);
        for (const std::size_t room : {lead, lead + next, lead + next + 1, std::size_t{4096}}) {
          ASSERT_TRUE(Run(Place(text), room, what));
          ASSERT_TRUE(Run(Place(text.substr(0, text.size() - 7)), room, what + ", cut"));
        }
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, LinesAroundTheLengthLimit) {
  for (const std::size_t lead : {0, 1, 63, 64, 130}) {
    for (const std::size_t pieceLength :
         {kLongestPlainLine - 1, kLongestPlainLine, kLongestPlainLine + 1}) {
      for (const bool crlf : {true, false}) {
        std::string text = lead == 0 ? std::string() : std::string(lead - 1, 'p') + "\n";
        const std::size_t characters = pieceLength - (crlf ? 2 : 1);
        text += std::string(characters, 'w');
        text += crlf ? "\r\n" : "\n";
        text += "after\r\n";
        const std::string what = "line of " + std::to_string(pieceLength) + " after " +
                                 std::to_string(lead) + (crlf ? " with CR LF" : " with LF");
        for (const std::size_t room :
             {std::size_t{4096}, characters, characters - 1, std::size_t{10000}, kBufferSize}) {
          ASSERT_TRUE(Run(Place(text), room, what));
        }
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, LongRunsOfEmptyLines) {
  std::string mixed;
  for (std::size_t i = 0; i < 3000; ++i) mixed += i % 7 == 3 ? "\n" : "\r\n";
  for (const std::string& text : {std::string(20000, '\n'),
                                  [] {
                                    std::string lines;
                                    for (int i = 0; i < 10000; ++i) lines += "\r\n";
                                    return lines;
                                  }(),
                                  mixed, mixed + "ab\r\n" + mixed}) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
      ASSERT_TRUE(Run(Place(text), room, "empty lines"));
    }
  }
}

TEST_P(PlainLinesSimdTest, LongTextsAtEscapeDensities) {
  struct Density {
    const char* name;
    unsigned escapesIn256;  // besides the critical characters
    bool none;              // not even those
  };
  const Density densities[] = {{"no escapes", 0, true},
                               {"1.6% escapes", 0, false},
                               {"25% escapes", 64, false},
                               {"all escaped", 256, false}};
  for (const Density& density : densities) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      for (const std::size_t lineLength : {std::size_t{128}, std::size_t{61}, std::size_t{997}}) {
        std::string text = EncodedLines(150000, seed * 100 + density.escapesIn256,
                                        density.escapesIn256, lineLength, seed == 3);
        // The escaped forms of the critical characters stay, without their "=".
        if (density.none) std::replace(text.begin(), text.end(), '=', '+');
        const std::string what = "seed " + std::to_string(seed) + ", " + density.name +
                                 ", lines of " + std::to_string(lineLength);
        RunAsTheDecoder(text, what);
        ASSERT_TRUE(Run(Place(text), kBufferSize, what + ", one run"));
      }
    }
  }
}

TEST_P(PlainLinesSimdTest, LongTextsWithLinesThatEndARun) {
  // Plain lines with, now and then, one that is not: a lone "=" at its end, a
  // stray CR, a keyword line, one too long; and lines of every length.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string plain = EncodedLines(200000, seed, 3, 128);
    const std::string picks = test::SeededBytes(plain.size(), seed + 500);
    std::string text;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const auto pick = static_cast<unsigned char>(picks[i]);
      if (plain[i] == '\n' && pick < 10) {
        static const char* const kBreakers[] = {"x=\r\n",
                                                "a\rb\r\n",
                                                "=ybegin part=2\r\n",
                                                "=y\n",
                                                "=yend size=3\r\n",
                                                "\r\r\n",
                                                "==\r\n",
                                                "=\n",
                                                "\n",
                                                "z"};
        text += '\n';
        text += kBreakers[pick];
        continue;
      }
      if (plain[i] == '\n' && pick == 10) {
        text += '\n';
        text += std::string(kLongestPlainLine + pick % 3 - 2, 'L');
      }
      if (plain[i] == '\n' && pick == 11) {
        text += '\n';
        text += std::string(picks[i - 1] & 0x7F, 'S');
      }
      text += plain[i];
    }
    RunAsTheDecoder(text, "seed " + std::to_string(seed));
  }
}

TEST_P(PlainLinesSimdTest, LineInHandWhereTheLengthLimitMovesOn) {
  // One call over a long text, where a kernel that notes line ends only when
  // its blocks reach the length limit of the line in hand must find that
  // line's start and output again from the text: the line in hand there holds
  // runs of "=" (escaped ones among them, whose pairing a count must follow),
  // escapes and a CR LF split at every place, as the lengths of the lines and
  // a lead shift them against the limit.
  const char* const fills[] = {"==", "===J", "=J", "====", "\r\n", "=JabcdefgQ"};
  const std::string escaped = EncodedLines(20000, 51, 256, 127);
  for (const std::size_t lineLength : {std::size_t{61}, std::size_t{127}, std::size_t{250}}) {
    for (std::size_t lead = 0; lead < 70; ++lead) {
      std::string text = std::string(lead, 'l') + "\r\n";
      for (std::size_t line = 0; text.size() < 9000; ++line) {
        std::string characters = escaped.substr((line * 37) % 9000, lineLength);
        characters.erase(std::remove(characters.begin(), characters.end(), '\n'), characters.end());
        characters.erase(std::remove(characters.begin(), characters.end(), '\r'), characters.end());
        // Not a lone "=" at the end, which ends the run.
        while (!characters.empty() && characters.back() == '=') characters.pop_back();
        // Not between an escape and what it escapes.
        std::size_t at = (line * 13) % (characters.size() + 1);
        while (at > 0 && characters[at - 1] == '=') --at;
        characters.insert(at, fills[line % 6]);
        text += characters + "\r\n";
      }
      // No keyword lines.
      std::string lines;
      for (std::size_t at = 0; at < text.size(); ++at) {
        lines += text[at];
        if (text[at] == '\n' && text.compare(at + 1, 2, "=y") == 0) lines += 'k';
      }
      const std::string what =
          "lines of " + std::to_string(lineLength) + " after " + std::to_string(lead);
      PlainLinesResult taken;
      ASSERT_TRUE(Run(Place(lines), kBufferSize, what, &taken));
      ASSERT_EQ(taken.consumed, lines.size()) << what;
    }
  }
}

std::vector<LineKernel> SimdKernels() {
  std::vector<LineKernel> kernels = SupportedKernels();
  kernels.erase(std::remove(kernels.begin(), kernels.end(), LineKernel::kScalar), kernels.end());
  return kernels;
}

// A build with the reference kernel alone has nothing to compare here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlainLinesSimdTest);

INSTANTIATE_TEST_SUITE_P(Kernels, PlainLinesSimdTest, testing::ValuesIn(SimdKernels()),
                         test::KernelParamName());

}  // namespace
}  // namespace vorl
