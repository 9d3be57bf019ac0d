// vorl: decodes the yEnc binaries found in text files.
#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/decode_state.h"
#include "driver/run_log.h"
#include "driver/run_record.h"
#include "driver/run_report.h"
#include "driver/run_summary.h"
#include "driver/source_runs.h"
#include "platform/console.h"
#include "platform/names.h"
#include "scan/auto_decode.h"

namespace {

// The option form, after the banner: its sources decoded over the one
// record, with one summary and one notice. Returns the exit status: 0 after
// a run without errors, 2 after one with errors, 1 for a command line that
// cannot be run.
int RunOptionForm(const vorl::CommandLine& commandLine) {
  using namespace vorl;
  DecodeState& state = decodeState;
  const char* output = commandLine.outputDirectory;
  // Tested before the run log starts, so a refused directory leaves with status 1 and no report
  // begun.
  if (output != nullptr && !IsDirectory(output)) {
    PrintToError("vorl: not a directory: %s\r\n", output);
    return 1;
  }
  state.debugOutput = commandLine.debugOutput ? 1 : 0;
  state.nntpArticles = commandLine.nntpArticles ? 1 : 0;
  if (commandLine.reportPath != nullptr) StartRunLog(commandLine.reportPath);
  // The added 1 leaves room for a separator after the directory: 258 characters pass, 259 do not.
  // This counts as an error of the run and does not return, so the summary still prints, the log
  // is finished and the status is 2.
  if (output != nullptr && std::strlen(output) + 1 > kMaxPathLength) {
    Print("Parameter too long (max. 259 characters) !\r\n");
    ++state.errorCount;
  } else {
    // The list holds at least one source, since ClassifyOptionForm turns an empty one into
    // kMissingArgument.
    DecodeOptionSources(commandLine.sources.data(), static_cast<int>(commandLine.sources.size()),
                        output);
  }
  const bool errors =
      state.errorCount != 0 || state.storedWithErrors != 0 || state.corruptParts != 0;
  if (!errors) ShowSuccessNotice();
  PrintRunSummary();
  FinishRunLog();
  return errors ? 2 : 0;
}

}  // namespace

// Prints the banner for every mode, then acts on the classified command line. Refused command
// lines return 1 from inside the switch, help and version return 0, and the option form returns
// its own status. The other modes break out of the switch to the shared summary.
int main(int argc, char** argv) {
  using namespace vorl;
  SetUpStandardStreams();
  StartRunReport(ClassifyArguments(argc, argv));
  DecodeState& state = decodeState;
  state.errorCount = state.storedWithErrors = state.corruptParts = state.debugOutput = 0;

  Print("\r\n");
  Print("Vorl version 1\r\n\r\n");

  const CommandLine commandLine = ClassifyArguments(argc, argv);
  switch (commandLine.mode) {
    case RunMode::kOptions:
      return RunOptionForm(commandLine);
    case RunMode::kUnknownOption:
      PrintToError("vorl: unknown option: %s\r\n", commandLine.refused);
      PrintOptionUsage();
      return 1;
    case RunMode::kMissingValue:
      // The refused argument is the option that lacks its value; besides --report these are -o and
      // --output, which both take a directory.
      if (std::strcmp(commandLine.refused, "--report") == 0) {
        PrintToError("vorl: %s needs a file\r\n", commandLine.refused);
      } else {
        PrintToError("vorl: %s needs a directory\r\n", commandLine.refused);
      }
      PrintOptionUsage();
      return 1;
    case RunMode::kMissingArgument:
      Print("Missing parameter (filename or filename*.* required) !\r\n");
      PrintUsage();
      return 1;
    case RunMode::kTooManyArguments:
      Print("Illegal additional parameters !\r\n");
      PrintUsage();
      return 1;
    case RunMode::kHelp:
      PrintUsage();
      PrintHelp();
      return 0;
    // The banner printed above is the whole answer.
    case RunMode::kVersion:
      return 0;
    case RunMode::kArgumentTooLong:
      Print("Parameter too long (max. 259 characters) !\r\n");
      ++state.errorCount;
      break;
    case RunMode::kSingleFile: {
      state.debugOutput = commandLine.debugOutput ? 1 : 0;
      // For "spool/a.txt" the prefix is 6 and the directory becomes "spool/", its separator kept.
      // The classification has limited the source to 259 characters, so the prefix and its zero
      // fit the field.
      const int prefix = DirectoryPrefixLength(commandLine.source);
      std::memcpy(state.directory, commandLine.source, static_cast<std::size_t>(prefix));
      state.directory[prefix] = '\0';
      NoteFileBegun(commandLine.source, 0, 1);
      // Each failure is reported and counted inside.
      const int result = AutoDecode(commandLine.source);
      NoteFileDone();
      // A pattern with a directory part is taken for a file's name here.
      if (result == kAutoDecodeNoSource && HoldsWildcard(commandLine.source + prefix) &&
          !NameExists(commandLine.source)) {
        // The hint needs all three conditions: no source was found, the part after the directory
        // holds a wildcard, and no file really bears that name, as one called "a[1].txt" might.
        PrintToError(
            "vorl: a pattern matches in the current directory only: cd DIR && vorl 'PATTERN', "
            "or vorl -o DIR 'DIR/PATTERN'\r\n");
      }
      if (state.errorCount == 0) ShowSuccessNotice();
      break;
    }
    case RunMode::kPattern:
      state.debugOutput = commandLine.debugOutput ? 1 : 0;
      // The decoding stands first in the condition, so it runs for every pattern. An unknown
      // option given alone, such as "--bogus", is classified as a pattern and arrives here, hence
      // the hint for a leading "-".
      if (!DecodeMatchingFiles("", commandLine.source, commandLine.source) &&
          commandLine.source[0] == '-') {
        PrintToError("vorl: %s is no option (vorl --help lists them)\r\n", commandLine.source);
      }
      break;
  }
  // Reached by the too long argument, the single file and the pattern. Their status is 0 even
  // where errors were counted, unlike that of the option form.
  PrintRunSummary();
  return 0;
}
