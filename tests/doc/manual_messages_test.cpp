// The manual page names every message the program can print: the formats
// are read out of the program's own sources (every call of the printers),
// and each piece of fixed text between two conversions must stand in the
// page, once its markup is taken away. A message added to the code without
// a word in DIAGNOSTICS fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vorl {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the C++ string literal that starts at `text[at]` (its opening quote)
// with its escapes resolved; leaves `at` after the closing quote.
std::string ReadLiteral(const std::string& text, std::size_t& at) {
  std::string value;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      value += text[at];
      continue;
    }
    switch (text[++at]) {
      case 'r':
        value += '\r';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      default:
        value += text[at];
    }
  }
  ++at;
  return value;
}

// The formats of every call of `printer` in `source`: the adjacent string
// literals that make up its argument number `argument` (counted from 0).
std::vector<std::string> FormatsPassedTo(const std::string& source, const std::string& printer,
                                         int argument) {
  std::vector<std::string> formats;
  const auto isNamePart = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  for (std::size_t found = source.find(printer); found != std::string::npos;
       found = source.find(printer, found + 1)) {
    // A call of `printer` itself: not part of a longer name, and its "(" next.
    if (found > 0 && isNamePart(source[found - 1])) continue;
    std::size_t at = found + printer.size();
    while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) ++at;
    if (at >= source.size() || source[at] != '(') continue;
    ++at;
    // Skip the arguments before the format (they hold no string or comma of their own).
    for (int skipped = 0; skipped < argument && at < source.size(); ++at) {
      if (source[at] == ',') ++skipped;
    }
    std::string format;
    bool any = false;
    for (;;) {
      while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) ++at;
      if (at >= source.size() || source[at] != '"') break;
      format += ReadLiteral(source, at);
      any = true;
    }
    if (any) formats.push_back(format);
  }
  return formats;
}

// The fixed pieces of a printf format: the text between conversions and line
// ends, without the blanks at their ends, and only pieces that hold a letter
// or digit (a lone "(" says nothing about the manual).
std::vector<std::string> FixedPieces(const std::string& format) {
  std::vector<std::string> pieces;
  std::string piece;
  const auto flush = [&] {
    const auto first = piece.find_first_not_of(' ');
    const auto last = piece.find_last_not_of(' ');
    if (first != std::string::npos) {
      std::string trimmed = piece.substr(first, last - first + 1);
      if (std::any_of(trimmed.begin(), trimmed.end(),
                      [](unsigned char c) { return std::isalnum(c) != 0; })) {
        pieces.push_back(trimmed);
      }
    }
    piece.clear();
  };
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char c = format[at];
    if (c == '\r' || c == '\n') {
      flush();
    } else if (c == '%' && at + 1 < format.size() && format[at + 1] == '%') {
      piece += '%';
      ++at;
    } else if (c == '%') {
      flush();
      // Flags, width, precision and length, up to the conversion letter.
      ++at;
      while (at < format.size() && std::strchr("-+ #0123456789.*hlLqjzt", format[at]) != nullptr) {
        ++at;
      }
    } else {
      piece += c;
    }
  }
  flush();
  return pieces;
}

// The page as a reader sees its words: the font changes, escapes and the
// quotes of the macro arguments taken away, and the arguments of the
// alternating-font macros (.BI "text (" word ")") joined as they are shown.
std::string PlainManualText(const std::string& page) {
  std::string text;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    std::string shown;
    if (!line.empty() && line[0] == '.') {
      const auto space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string macro = line.substr(1, space - 1);
      // The alternating-font macros show their arguments side by side; the
      // others with one blank between them.
      const bool alternating = macro.size() == 2 && std::strchr("BIR", macro[0]) != nullptr &&
                               std::strchr("BIR", macro[1]) != nullptr;
      const std::string arguments = line.substr(space + 1);
      for (std::size_t at = 0; at < arguments.size();) {
        if (arguments[at] == ' ') {
          ++at;
          continue;
        }
        if (!alternating && !shown.empty()) shown += ' ';
        const bool quoted = arguments[at] == '"';
        const auto end = arguments.find(quoted ? '"' : ' ', at + 1);
        const auto from = quoted ? at + 1 : at;
        shown += arguments.substr(from, end == std::string::npos ? end : end - from);
        at = end == std::string::npos ? arguments.size() : end + (quoted ? 1 : 0);
      }
    } else {
      shown = line;
    }
    std::string plain;
    for (std::size_t at = 0; at < shown.size(); ++at) {
      if (shown[at] != '\\' || at + 1 == shown.size()) {
        plain += shown[at];
        continue;
      }
      const char escape = shown[++at];
      if (escape == 'f') {
        ++at;  // \fB, \fI, \fR, \fP
      } else if (escape == '(') {
        const std::string name = shown.substr(at + 1, 2);
        at += 2;
        plain += name == "aq" ? "'" : name == "dq" ? "\"" : name == "rs" ? "\\" : "?";
      } else if (escape == 'e') {
        plain += '\\';
      } else if (escape == '&') {
      } else {
        plain += escape;  // \- \. \\ and the like stand for the character itself
      }
    }
    text += plain;
    text += '\n';
  }
  return text;
}

// The pieces of `format` that `manual` lacks.
std::vector<std::string> MissingPieces(const std::string& format, const std::string& manual) {
  std::vector<std::string> missing;
  for (const std::string& piece : FixedPieces(format)) {
    if (manual.find(piece) == std::string::npos) missing.push_back(piece);
  }
  return missing;
}

TEST(ManualMessages, PiecesOfAFormatAreFoundOnlyWhereThePageShowsThem) {
  const std::string page =
      ".TP\n"
      ".BI \"Cannot open sourcefile (\" source \") [reason:\" N ]\n"
      "The source file cannot be read.\n"
      ".B \"Part#\\fIN\\fP duplicate for finished \\fINAME\\fP\"\n";
  const std::string manual = PlainManualText(page);
  EXPECT_TRUE(MissingPieces("Cannot open sourcefile (%s) [reason:%d]\r\n", manual).empty())
      << manual;
  EXPECT_TRUE(MissingPieces("Part#%3d duplicate for finished %s \r\n", manual).empty()) << manual;
  EXPECT_EQ(MissingPieces("Cannot read sourcefile (%s) [reason:%d]\r\n", manual),
            std::vector<std::string>{"Cannot read sourcefile ("});
  EXPECT_EQ(FixedPieces("%d error(s) during decoding.\r\n"),
            std::vector<std::string>{"error(s) during decoding."});
}

TEST(ManualMessages, EveryMessageOfTheProgramStandsInTheManualPage) {
  const fs::path root = VORL_SOURCE_DIR;
  const std::string manual = PlainManualText(ReadText(root / "doc" / "vorl.1"));
  ASSERT_FALSE(manual.empty()) << "no manual page under " << root;

  struct Printer {
    const char* name;
    int formatArgument;
  };
  const Printer printers[] = {{"Print", 0}, {"PrintToError", 0}, {"ShowEndNotice", 2}};
  std::vector<std::string> formats;
  for (const char* folder : {"driver", "scan", "decode", "parts", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto extension = entry.path().extension();
      if (extension != ".cpp" && extension != ".h") continue;
      const std::string source = ReadText(entry.path());
      for (const Printer& printer : printers) {
        for (std::string& format : FormatsPassedTo(source, printer.name, printer.formatArgument)) {
          formats.push_back(std::move(format));
        }
      }
    }
  }
  // The reading of the sources itself works: messages of each printer are found.
  for (const char* known : {"Decoded:  %s --> %s\r\n", "Vorl version 1\r\n\r\n",
                            "vorl: second argument ignored: %s (quote a pattern: vorl '*.txt')\r\n",
                            "End of decoder"}) {
    EXPECT_NE(std::find(formats.begin(), formats.end(), known), formats.end()) << known;
  }
  for (const std::string& format : formats) {
    for (const std::string& piece : MissingPieces(format, manual)) {
      ADD_FAILURE() << "the manual page lacks \"" << piece << "\" of the message \"" << format
                    << "\"";
    }
  }
}

}  // namespace
}  // namespace vorl
