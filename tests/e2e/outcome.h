// What an end-to-end test expects of one run of the vorl binary, and the check
// that compares a run with it: standard output, standard error, exit status and
// the regular files left in the scratch directory, all byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {

// Every run starts with an empty line, the banner line and another empty line.
inline const std::string kBanner = "\r\nVorl version 1\r\n\r\n";

inline const std::string kUsage =
    "\r\n"
    "Usage: Brannock v-1.0\r\n\r\n"
    "vorl filename             (for normal operation) \r\n"
    "vorl *.txt                (for operation on multiple files)\r\n"
    "vorl filename  /a         (for all debug output) \r\n"
    "vorl filename  /a  | more (for all debug output with paging) \r\n";

// What --help prints after the usage block.
inline const std::string kHelp =
    "\r\n"
    "Quote a pattern, so that vorl expands it and not the shell: vorl '*.txt'\r\n"
    "\r\n"
    "vorl [OPTION]... SOURCE...\r\n"
    "  SOURCE             a file, a directory (its files), - (standard input),\r\n"
    "                     or a quoted pattern with a directory part: 'spool/*.txt'\r\n"
    "  -o, --output DIR   write every file into DIR (else beside each source)\r\n"
    "  -d, --debug        all debug output (as /a)\r\n"
    "  --nntp             the sources are raw article bodies from a news server\r\n"
    "  --report FILE      a report of the run in FILE, one JSON object a line\r\n"
    "  --                 every argument after it is a source\r\n"
    "  -h, --help         this text;  --version  the version line\r\n"
    "Exit status: 0 without errors, 2 with errors, 1 for a wrong command line.\r\n"
    "\r\n"
    "The manual page tells the rest: man vorl\r\n";

// The end-of-run notices on standard error.
inline const std::string kInfoNotice = "Tamsel: End of decoder\r\n";
inline const std::string kErrorNotice = "Tamsel: Decoder terminated. \r\n\r\n Errors found !\r\n";

// The run summary for the given counters; a counter of 0 prints no line.
inline std::string Summary(int errors, int storedWithErrors = 0, int corruptParts = 0) {
  std::string out = "\r\n";
  if (errors != 0) out += std::to_string(errors) + " error(s) during decoding.\r\n";
  if (storedWithErrors != 0) {
    out += std::to_string(storedWithErrors) + " file(s) with errors stored to disk\r\n";
  }
  if (corruptParts != 0) out += std::to_string(corruptParts) + " corrupt part(s) detected.\r\n";
  return out;
}

// Eight lower-case hexadecimal digits, as the program prints CRC values.
inline std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// A new multipart work file holds only these bytes.
inline std::string Unfilled(std::size_t length) { return std::string(length, '\xFF'); }

// `text` with its first `from` replaced by `to`; fails the test when `from` is absent.
inline std::string ReplaceOnce(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "test input lacks " << test::AsLiteral(from);
    return text;
  }
  text.replace(at, from.size(), to);
  return text;
}

// The lines of `text`, each without its CR LF.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

using Files = std::map<std::string, std::string>;

struct Outcome {
  std::string out;
  std::string err;
  int exitStatus = 0;
  Files files;  // every regular file below the scratch directory, by relative name
};

inline std::string DescribeContent(const std::string& bytes) {
  if (bytes.size() <= 400) return test::AsLiteral(bytes);
  return std::to_string(bytes.size()) + " bytes";
}

inline void ExpectFiles(const std::string& directory, const Files& expected) {
  const Files actual = test::ListFiles(directory);
  std::string actualNames;
  std::string expectedNames;
  for (const auto& [name, content] : actual) actualNames += "  " + test::AsLiteral(name) + "\n";
  for (const auto& [name, content] : expected) {
    expectedNames += "  " + test::AsLiteral(name) + "\n";
  }
  EXPECT_TRUE(actualNames == expectedNames) << "files left:\n"
                                            << actualNames << "expected:\n"
                                            << expectedNames;
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end() || found->second == content) continue;
    std::size_t differ = 0;
    while (differ < content.size() && differ < found->second.size() &&
           content[differ] == found->second[differ]) {
      ++differ;
    }
    ADD_FAILURE() << "content of " << test::AsLiteral(name) << " differs from offset " << differ
                  << ":\n"
                  << DescribeContent(found->second) << "\nexpected:\n"
                  << DescribeContent(content);
  }
}

inline void ExpectOutcome(const test::RunResult& run, const test::ScratchDir& dir,
                          const Outcome& expected) {
  EXPECT_TRUE(run.out == expected.out) << "stdout:\n"
                                       << test::AsLiteral(run.out) << "\nexpected:\n"
                                       << test::AsLiteral(expected.out);
  EXPECT_TRUE(run.err == expected.err) << "stderr:\n"
                                       << test::AsLiteral(run.err) << "\nexpected:\n"
                                       << test::AsLiteral(expected.err);
  EXPECT_EQ(run.exitStatus, expected.exitStatus);
  ExpectFiles(dir.path(), expected.files);
}

// The debug lines of one good single-part block `block` (as the encoder wrote it,
// CR LF line ends), from its trigger line to "Tamsel successful"; `decodedName`
// is the announced name without any directory part.
inline std::string GoodBlockDebugLines(const std::string& block, std::string_view decodedName,
                                       int lineLength, std::size_t decodedLength,
                                       std::uint32_t crc) {
  const std::vector<std::string> lines = SplitLines(block);
  std::string out = "\r\nTrigger: " + lines.front() + "\r\n";
  out += "DesFileName = (" + std::string(decodedName) + ")\r\n";
  out += "Brannock started...\r\n";
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (static_cast<std::size_t>(lineLength) > lines[i].size()) out += "Last line.\r\n";
  }
  const std::string count = std::to_string(decodedLength);
  out += "Endline (" + count + " bytes): " + lines.back() + "\r\n";
  out += "Included CRC: $" + Hex8(crc) + " - calculated CRC: $" + Hex8(crc) + "\r\n";
  out += "Brannock: Job done. " + count + " bytes written. CRC: $" + Hex8(crc) + " \r\n";
  out += "Tamsel successful\r\n";
  return out;
}

}  // namespace vorl::e2e
