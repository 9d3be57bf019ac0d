/*
 * Sorts the arguments of main into a mode with its fields, and holds the texts shown to a user who
 * asks for help or gives a wrong command line. ClassifyArguments first looks through the whole
 * command line: one option of the option form anywhere in it hands everything to
 * ClassifyOptionForm, which reads from left to right. Otherwise at most two arguments are read by
 * their position. The result keeps pointers into argv and copies no text, so argv must outlive it.
 * Classifying prints nothing; the caller acts on the mode and calls the print functions.
 */
#include "driver/command_line.h"

#include <cstring>

#include "driver/path_limits.h"
#include "platform/console.h"

namespace vorl {

namespace {

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// True when `argument` is one of the options that choose the option form.
bool ChoosesOptionForm(const char* argument) {
  // Help and version are absent from this list, so alone they are read by position. Beside a
  // listed option they reach the option form: "vorl --help -d" gets its kHelp there.
  return Is(argument, "-o") || Is(argument, "--output") ||
         std::strncmp(argument, "--output=", 9) == 0 || Is(argument, "-d") ||
         Is(argument, "--debug") || Is(argument, "--nntp") || Is(argument, "--report") ||
         std::strncmp(argument, "--report=", 9) == 0 || Is(argument, "--");
}

// Where the value of `argument` goes, for an option whose value is the next
// argument; nullptr for any other argument.
const char** ValueOf(const char* argument, CommandLine& commandLine) {
  // The caller writes the next argument through this pointer, whatever that argument looks like:
  // in "-o -- a" the directory is "--" and "a" is a source. An option given twice keeps its last
  // value.
  if (Is(argument, "-o") || Is(argument, "--output")) return &commandLine.outputDirectory;
  if (Is(argument, "--report")) return &commandLine.reportPath;
  return nullptr;
}

CommandLine ClassifyOptionForm(int argc, const char* const* argv) {
  CommandLine commandLine;
  commandLine.mode = RunMode::kOptions;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // A lone "-" is a source, and once "--" was read so is every argument, even "-d".
    if (optionsEnded || argument[0] != '-' || Is(argument, "-")) {
      commandLine.sources.push_back(argument);
    } else if (Is(argument, "--")) {
      optionsEnded = true;
    } else if (Is(argument, "-h") || Is(argument, "--help")) {
      // Help and version end the reading at once: a wrong option before them is refused, one after
      // them is not looked at.
      commandLine.mode = RunMode::kHelp;
      return commandLine;
    } else if (Is(argument, "--version")) {
      commandLine.mode = RunMode::kVersion;
      return commandLine;
    } else if (Is(argument, "-d") || Is(argument, "--debug")) {
      commandLine.debugOutput = true;
    } else if (Is(argument, "--nntp")) {
      commandLine.nntpArticles = true;
    } else if (const char** value = ValueOf(argument, commandLine)) {
      // The option's value is the next argument.
      if (i + 1 == argc) {
        commandLine.mode = RunMode::kMissingValue;
        commandLine.refused = argument;
        return commandLine;
      }
      *value = argv[++i];
    } else if (std::strncmp(argument, "--output=", 9) == 0) {
      // The prefix "--output=" has 9 characters, so "--output=out" leaves "out".
      commandLine.outputDirectory = argument + 9;
    } else if (std::strncmp(argument, "--report=", 9) == 0) {
      commandLine.reportPath = argument + 9;
    } else {
      commandLine.mode = RunMode::kUnknownOption;
      commandLine.refused = argument;
      return commandLine;
    }
  }
  // All arguments were understood, but as in "vorl -d" there may be nothing to decode.
  if (commandLine.sources.empty()) commandLine.mode = RunMode::kMissingArgument;
  return commandLine;
}

}  // namespace

CommandLine ClassifyArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (ChoosesOptionForm(argv[i])) return ClassifyOptionForm(argc, argv);
  }
  CommandLine commandLine;
  // The mode is still its default, kMissingArgument.
  if (argc < 2) return commandLine;
  // argc counts the program's name too, so 4 means three arguments.
  if (argc > 3) {
    commandLine.mode = RunMode::kTooManyArguments;
    return commandLine;
  }
  // The "/a" may stand anywhere in the second argument: "x/abc" turns the debug output on as well.
  commandLine.debugOutput = argc == 3 && std::strstr(argv[2], "/a") != nullptr;
  if (argc == 3 && !commandLine.debugOutput) commandLine.ignoredArgument = argv[2];
  commandLine.source = argv[1];
  // Only as the one argument: "vorl --help x" decodes a file named so, as ever.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    commandLine.mode = RunMode::kHelp;
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    commandLine.mode = RunMode::kVersion;
  } else if (std::strlen(argv[1]) > kMaxPathLength) {
    // Decided before the two modes below, so in both of them the source and its terminating zero
    // fit a buffer of kPathCapacity.
    commandLine.mode = RunMode::kArgumentTooLong;
  } else if (DirectoryPrefixLength(argv[1]) > 0) {
    commandLine.mode = RunMode::kSingleFile;
  } else {
    commandLine.mode = RunMode::kPattern;
  }
  return commandLine;
}

// The last separator wins: in "spool/a.txt" the "/" at index 5 gives 6, which is also where the
// name begins.
int DirectoryPrefixLength(const char* path) {
  int length = 0;
  for (int i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') length = i + 1;
  }
  return length;
}

bool HoldsWildcard(const char* text) { return std::strpbrk(text, "*?[") != nullptr; }

void PrintUsage() {
  // Users see exactly these blanks, also the trailing ones.
  Print("\r\n");
  Print("Usage: Brannock v-1.0\r\n\r\n");
  Print("vorl filename             (for normal operation) \r\n");
  Print("vorl *.txt                (for operation on multiple files)\r\n");
  Print("vorl filename  /a         (for all debug output) \r\n");
  Print("vorl filename  /a  | more (for all debug output with paging) \r\n");
}

void PrintHelp() {
  // The manual page tells each of these in full; this is the short of it.
  static constexpr const char* kLines[] = {
      "",
      "Quote a pattern, so that vorl expands it and not the shell: vorl '*.txt'",
      "",
      "vorl [OPTION]... SOURCE...",
      "  SOURCE             a file, a directory (its files), - (standard input),",
      "                     or a quoted pattern with a directory part: 'spool/*.txt'",
      "  -o, --output DIR   write every file into DIR (else beside each source)",
      "  -d, --debug        all debug output (as /a)",
      "  --nntp             the sources are raw article bodies from a news server",
      "  --report FILE      a report of the run in FILE, one JSON object a line",
      "  --                 every argument after it is a source",
      "  -h, --help         this text;  --version  the version line",
      "Exit status: 0 without errors, 2 with errors, 1 for a wrong command line.",
      "",
      "The manual page tells the rest: man vorl",
  };
  // Passed as an argument and not as the format, so a percent sign in a line would print as it is.
  for (const char* line : kLines) Print("%s\r\n", line);
}

void PrintOptionUsage() {
  PrintToError(
      "usage: vorl [-o DIR] [-d] [--nntp] [--report FILE] [--] SOURCE...  (vorl --help tells "
      "more)\r\n");
}

}  // namespace vorl
