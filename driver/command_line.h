// What the command line asks for.
#pragma once

#include <vector>

namespace vorl {

enum class RunMode {
  kMissingArgument,   // no source argument
  kTooManyArguments,  // more than two arguments
  kArgumentTooLong,   // the source argument exceeds 259 characters
  kSingleFile,        // the argument holds a separator: one named file
  kPattern,           // a pattern searched in the current directory
  kHelp,              // "--help" or "-h" alone: the usage block, nothing decoded
  kVersion,           // "--version" alone: the banner, nothing decoded
  kOptions,           // the option form: `sources`, with `outputDirectory` and `debugOutput`
  kUnknownOption,     // the option form with an option it does not know: `refused`
  kMissingValue,      // the option form with an option that lacks its value: `refused`
};

struct CommandLine {
  // The option form is taken when any argument is one of its options (-o,
  // --output, --output=, -d, --debug, --nntp) or "--"; every other command line is
  // read as one source argument and an optional "/a", as ever. --report and
  // --report= choose it as well.
  RunMode mode = RunMode::kMissingArgument;
  bool debugOutput = false;      // the second argument contains "/a"
  const char* source = nullptr;  // the source argument, when there is one
  // A second argument without "/a": it changes nothing, but it is most often
  // the second match of an unquoted pattern, so the user is told.
  const char* ignoredArgument = nullptr;
  // The option form: its sources in the order given, the directory that -o
  // names (null without one) and the argument that was refused.
  std::vector<const char*> sources;
  const char* outputDirectory = nullptr;
  const char* refused = nullptr;
  bool nntpArticles = false;         // --nntp: the sources are raw article bodies
  const char* reportPath = nullptr;  // --report: where the report goes, or null
};

// Classifies the arguments of main; prints nothing. Throws std::bad_alloc
// only when there is no memory for the list of sources.
[[nodiscard]] CommandLine ClassifyArguments(int argc, const char* const* argv);

// Length of the directory part of `path`: up to and including its last "/" or
// "\", or 0 when it has neither.
[[nodiscard]] int DirectoryPrefixLength(const char* path);

// True when `text` holds a character that makes it a pattern ("*", "?", "[").
[[nodiscard]] bool HoldsWildcard(const char* text);

// Prints the usage block.
void PrintUsage();

// Prints what --help adds after the usage block: the option form, that a
// pattern is quoted, and where the manual is.
void PrintHelp();

// Writes the usage block of the option form to standard error, after a
// refused command line.
void PrintOptionUsage();

}  // namespace vorl
