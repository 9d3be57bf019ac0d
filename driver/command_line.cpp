/*
 * Sorts the program's arguments into one run mode and prints the usage text. ClassifyArguments
 * settles the argument count first, then the option words, then the source's length, and last uses
 * DirectoryPrefixLength to tell a named file from a pattern. The returned record points into argv
 * and owns no text.
 */
#include "driver/command_line.h"

#include <cstring>

#include "driver/path_limits.h"
#include "platform/console.h"

namespace vorl {

CommandLine ClassifyArguments(int argc, const char* const* argv) {
  CommandLine commandLine;
  if (argc < 2) return commandLine;
  if (argc > 3) {
    commandLine.mode = RunMode::kTooManyArguments;
    return commandLine;
  }
  // A match anywhere counts, so "x/abc" turns debug output on just as "/a" does.
  commandLine.debugOutput = argc == 3 && std::strstr(argv[2], "/a") != nullptr;
  if (argc == 3 && !commandLine.debugOutput) commandLine.ignoredArgument = argv[2];
  commandLine.source = argv[1];
  // Only as the one argument: "vorl --help x" decodes a file named so, as ever.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    commandLine.mode = RunMode::kHelp;
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    commandLine.mode = RunMode::kVersion;
  } else if (std::strlen(argv[1]) > kMaxPathLength) {
    // Tested before the separator, so an overlong path gets this mode with or without a directory
    // part.
    commandLine.mode = RunMode::kArgumentTooLong;
  } else if (DirectoryPrefixLength(argv[1]) > 0) {
    commandLine.mode = RunMode::kSingleFile;
  } else {
    commandLine.mode = RunMode::kPattern;
  }
  return commandLine;
}

int DirectoryPrefixLength(const char* path) {
  int length = 0;
  for (int i = 0; path[i] != '\0'; ++i) {
    // Later separators overwrite earlier ones: "a/b\c" gives 2, then 4.
    if (path[i] == '/' || path[i] == '\\') length = i + 1;
  }
  return length;
}

void PrintUsage() {
  // Users see exactly these blanks, also the trailing ones.
  Print("\r\n");
  Print("Usage: Brannock v-1.0\r\n\r\n");
  Print("vorl filename             (for normal operation) \r\n");
  Print("vorl *.txt                (for operation on multiple files)\r\n");
  Print("vorl filename  /a         (for all debug output) \r\n");
  Print("vorl filename  /a  | more (for all debug output with paging) \r\n");
}

}  // namespace vorl
