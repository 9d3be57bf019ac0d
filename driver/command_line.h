// What the command line asks for.
#pragma once

namespace vorl {

enum class RunMode {
  kMissingArgument,   // no source argument
  kTooManyArguments,  // more than two arguments
  kArgumentTooLong,   // the source argument exceeds 259 characters
  kSingleFile,        // the argument holds a separator: one named file
  kPattern,           // a pattern searched in the current directory
  kHelp,              // "--help" or "-h" alone: the usage block, nothing decoded
  kVersion,           // "--version" alone: the banner, nothing decoded
};

struct CommandLine {
  RunMode mode = RunMode::kMissingArgument;
  bool debugOutput = false;      // the second argument contains "/a"
  const char* source = nullptr;  // the source argument, when there is one
  // A second argument without "/a": it changes nothing, but it is most often
  // the second match of an unquoted pattern, so the user is told.
  const char* ignoredArgument = nullptr;
};

// Classifies the arguments of main; prints nothing.
[[nodiscard]] CommandLine ClassifyArguments(int argc, const char* const* argv);

// Length of the directory part of `path`: up to and including its last "/" or
// "\", or 0 when it has neither.
[[nodiscard]] int DirectoryPrefixLength(const char* path);

// Prints the usage block.
void PrintUsage();

}  // namespace vorl
