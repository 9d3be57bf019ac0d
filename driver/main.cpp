// vorl: decodes the yEnc binaries found in text files.
#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/decode_state.h"
#include "driver/run_events.h"
#include "driver/run_report.h"
#include "driver/run_summary.h"
#include "platform/console.h"
#include "platform/pattern_search.h"
#include "platform/source_prefetch.h"
#include "platform/source_warmer.h"
#include "platform/standard_streams.h"
#include "scan/auto_decode.h"

namespace {

// Names that hold ".exe" are passed over in a pattern run.
bool PassedOver(const std::string& name) { return name.find(".exe") != std::string::npos; }

void DecodeMatchingFiles(const char* pattern) {
  using namespace vorl;
  PatternSearch search;
  std::string name;
  if (search.First(pattern, name) != 0) {
    Print("No files found to match (%s)\r\n", pattern);
    return;
  }
  // The next sources come into the page cache while this one is decoded, and
  // the next one into memory where it is of a size worth it.
  SourceWarmer warmer;
  warmer.Start(search.Names(), PassedOver);
  SourcePrefetch prefetch;
  prefetch.Start(search.Names(), PassedOver);
  long long taken = 0;
  do {
    ++taken;
    warmer.Reached(search.Position());
    prefetch.Reached(search.Position());
    if (PassedOver(name)) continue;
    if (decodeState.debugOutput) Print("Decode file: (%s)\r\n", name.c_str());
    NoteFileBegun(name.c_str(), taken - 1, search.Count());
    AutoDecode(name.c_str());  // each failure is reported and counted inside
    NoteFileDone();
  } while (search.Next(name) == 0);
  prefetch.Stop();
  warmer.Stop();
  search.Close();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorl;
  OpenClosedStandardStreams();
  PrepareConsole(ClassifyArguments(argc, argv));
  DecodeState& state = decodeState;
  state.errorCount = state.storedWithErrors = state.corruptParts = state.debugOutput = 0;

  Print("\r\n");
  Print("Vorl version 1\r\n\r\n");

  const CommandLine commandLine = ClassifyArguments(argc, argv);
  switch (commandLine.mode) {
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
      return 0;
    case RunMode::kVersion:
      return 0;
    case RunMode::kArgumentTooLong:
      Print("Parameter too long (max. 259 characters) !\r\n");
      ++state.errorCount;
      break;
    case RunMode::kSingleFile: {
      state.debugOutput = commandLine.debugOutput ? 1 : 0;
      const int prefix = DirectoryPrefixLength(commandLine.source);
      std::memcpy(state.directory, commandLine.source, static_cast<std::size_t>(prefix));
      state.directory[prefix] = '\0';
      NoteFileBegun(commandLine.source, 0, 1);
      AutoDecode(commandLine.source);  // each failure is reported and counted inside
      NoteFileDone();
      if (state.errorCount == 0) ShowSuccessNotice();
      break;
    }
    case RunMode::kPattern:
      state.debugOutput = commandLine.debugOutput ? 1 : 0;
      DecodeMatchingFiles(commandLine.source);
      break;
  }
  PrintRunSummary();
  return 0;
}
