#include "platform/nntp_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorl {
namespace {

// The articles of `raw`, fed to the filter as the pieces that `cuts` (offsets
// in rising order) make of it, each piece behind what the call before left
// unused, the way a read lands behind the bytes held back.
std::vector<std::string> Articles(const std::string& raw, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> articles(1);
  NntpLines lines;
  std::string pending;
  std::size_t from = 0;
  for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
    const std::size_t to = piece < cuts.size() ? cuts[piece] : raw.size();
    pending += raw.substr(from, to - from);
    from = to;
    const bool atEnd = piece == cuts.size();
    for (;;) {
      std::string bytes = pending;
      const NntpStep step = FilterNntpLines(bytes.data(), bytes.size(), atEnd, lines);
      articles.back() += bytes.substr(0, step.kept);
      pending = pending.substr(step.used);
      if (!step.articleEnded) break;
      articles.emplace_back();
    }
  }
  EXPECT_TRUE(pending.empty()) << "left at the end: " << pending;
  return articles;
}

TEST(NntpLines, DotsAreUndoneAndADotLineEndsEachArticleWhereverTheReadsEnd) {
  struct Case {
    std::string raw;
    std::vector<std::string> articles;
  };
  const Case cases[] = {
      {"", {""}},
      {"plain\r\ntext\r\n", {"plain\r\ntext\r\n"}},
      {"..dot\r\n...two\r\n.\r\n", {".dot\r\n..two\r\n", ""}},
      {"a\r\n.\r\nb\r\n.\r\n", {"a\r\n", "b\r\n", ""}},
      {".\r\n.\r\n", {"", "", ""}},
      {"lf\n.\nnext\n", {"lf\n", "next\n"}},
      // Only a dot at a line start is the server's; one inside a line stays.
      {"x.\r\n.y\r\n..\r\nz..\r\n", {"x.\r\n.y\r\n.\r\nz..\r\n"}},
      // ". " or ".\rx" is no end line; the dot stays as it came.
      {". \r\n.\rx\r\n", {". \r\n.\rx\r\n"}},
      // A last line "." without its line end still ends the article.
      {"a\r\n.", {"a\r\n", ""}},
      {"a\r\n.\r", {"a\r\n", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(Articles(c.raw, {}), c.articles);
    for (std::size_t cut = 0; cut <= c.raw.size(); ++cut) {
      EXPECT_EQ(Articles(c.raw, {cut}), c.articles) << "cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < c.raw.size(); ++at) everyByte.push_back(at);
    EXPECT_EQ(Articles(c.raw, everyByte), c.articles) << "one byte a piece";
  }
}

}  // namespace
}  // namespace vorl
