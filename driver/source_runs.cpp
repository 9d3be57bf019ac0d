#include "driver/source_runs.h"

#include <cstring>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "driver/decode_state.h"
#include "driver/path_limits.h"
#include "driver/run_record.h"
#include "platform/console.h"
#include "platform/names.h"
#include "platform/source_queue.h"
#include "scan/auto_decode.h"

namespace vorl {
namespace {

// Names that hold ".exe" are passed over in a pattern run.
bool NamePassedOver(std::string_view name) { return name.find(".exe") != std::string_view::npos; }
bool PassedOver(const std::string& name) { return NamePassedOver(name); }

// Sets decodeState.directory to `directory`, with a separator put after it
// where it has none; false, and nothing set, when that does not fit.
bool SetOutputDirectory(std::string_view directory) {
  DecodeState& state = decodeState;
  const bool needsSeparator =
      !directory.empty() && directory.back() != '/' && directory.back() != '\\';
  if (directory.size() + (needsSeparator ? 1 : 0) > kMaxPathLength) return false;
  // An empty view may have no data at all to copy from.
  if (!directory.empty()) std::memcpy(state.directory, directory.data(), directory.size());
  std::size_t length = directory.size();
  if (needsSeparator) state.directory[length++] = '/';
  state.directory[length] = '\0';
  return true;
}

// One source of the option form, as its kind asks.
void DecodeOptionSource(const char* source, const char* outputDirectory) {
  DecodeState& state = decodeState;
  const std::string_view named(source);
  const bool standardInput = named == "-";
  const bool directory = !standardInput && IsDirectory(source);
  const auto prefixLength = static_cast<std::size_t>(DirectoryPrefixLength(source));
  // What the source writes goes into the output directory, else beside it:
  // a directory's files into it, standard input's into the current one.
  std::string_view beside = named.substr(0, prefixLength);
  if (standardInput) beside = {};
  if (directory) beside = named;
  if (named.size() > kMaxPathLength ||
      !SetOutputDirectory(outputDirectory != nullptr ? outputDirectory : beside)) {
    Print("Parameter too long (max. 259 characters) !\r\n");
    ++state.errorCount;
    return;
  }
  if (directory) {
    // A directory's files, as a pattern run takes the current directory's.
    std::string prefix(source);
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    [[maybe_unused]] const bool found = DecodeMatchingFiles(prefix.c_str(), "*", source);
    return;
  }
  if (!standardInput && HoldsWildcard(source + prefixLength) && !NameExists(source)) {
    const std::string within(beside);
    [[maybe_unused]] const bool found =
        DecodeMatchingFiles(within.c_str(), source + prefixLength, source);
    return;
  }
  NoteFileBegun(source, 0, 1);
  // Each failure is reported and counted inside.
  if (standardInput) {
    AutoDecodeStandardInput();
  } else {
    AutoDecode(source);
  }
  NoteFileDone();
}

}  // namespace

bool DecodeMatchingFiles(const char* directory, const char* pattern, const char* shownPattern) {
  PatternSearch search;
  std::string name;
  if (search.First(directory, pattern, name) != 0) {
    Print("No files found to match (%s)\r\n", shownPattern);
    return false;
  }
  // The next sources come into the page cache while this one is decoded, and
  // the next one into memory where it is of a size worth it.
  SourceQueue queue;
  queue.Start(search.Names(), PassedOver);
  const std::size_t directoryLength = std::strlen(directory);
  long long taken = 0;
  do {
    ++taken;
    queue.Reached(search.Position());
    // The name within its directory decides, as in the current directory.
    if (NamePassedOver(std::string_view(name).substr(directoryLength))) continue;
    if (decodeState.debugOutput) Print("Decode file: (%s)\r\n", name.c_str());
    NoteFileBegun(name.c_str(), taken - 1, search.Count());
    AutoDecode(name.c_str());  // each failure is reported and counted inside
    NoteFileDone();
  } while (search.Next(name) == 0);
  queue.Stop();
  search.Close();
  return true;
}

void DecodeOptionSources(const char* const* sources, int count, const char* outputDirectory) {
  for (int i = 0; i < count; ++i) DecodeOptionSource(sources[i], outputDirectory);
}

}  // namespace vorl
