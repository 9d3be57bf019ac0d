#include "driver/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorl {
namespace {

std::string Base64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

std::string Json(std::string_view text) {
  std::string out;
  AppendJsonText(out, text);
  return out;
}

// The test vectors of RFC 4648, section 10, and bytes that are all ones.
TEST(JsonText, Base64OfThePublishedVectors) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("foob"), "Zm9vYg==");
  EXPECT_EQ(Base64("fooba"), "Zm9vYmE=");
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64("\xff\xff\xfe"), "///+");
}

TEST(JsonText, Utf8IsCheckedByTheRulesOfRfc3629) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"plain ascii", true},
      {"\xc3\xa9", true},                   // U+00E9
      {"\xe2\x82\xac", true},               // U+20AC
      {"\xf0\x9f\x98\x80", true},           // U+1F600
      {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
      {std::string_view("a\0b", 3), true},  // NUL is a character
      {"\xff", false},
      {"\x80", false},              // a continuation byte alone
      {"\xc0\x80", false},          // an overlong NUL
      {"\xe0\x80\xaf", false},      // an overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate, U+D800
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"\xe2\x82x", false},         // no continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}

TEST(JsonText, StringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(Json("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
  EXPECT_EQ(Json("\r\n\t\x01\x1b\x1f\x7f"), "\"\\r\\n\\t\\u0001\\u001b\\u001f\\u007f\"");
  EXPECT_EQ(Json(std::string_view("\0", 1)), "\"\\u0000\"");
  EXPECT_EQ(Json("\xe2\x82\xac"), "\"\xe2\x82\xac\"");
  // Bytes that are no UTF-8 are given as bytes, whole.
  EXPECT_EQ(Json("a\xff"), "{\"bytes\":\"Yf8=\"}");
}

TEST(JsonText, LineHoldsItsFieldsInOrderAndEndsWithALineFeed) {
  EXPECT_EQ(JsonLine("part")
                .Text("name", "x\"")
                .Number("begin", -1)
                .Boolean("marked", true)
                .Ranges("missing", {{1, 2}, {5, 9}})
                .Raw("none", "null")
                .Finish(),
            "{\"type\":\"part\",\"name\":\"x\\\"\",\"begin\":-1,\"marked\":true,"
            "\"missing\":[[1,2],[5,9]],\"none\":null}\n");
  EXPECT_EQ(JsonLine("t").Ranges("missing", {}).Finish(), "{\"type\":\"t\",\"missing\":[]}\n");
}

}  // namespace
}  // namespace vorl
