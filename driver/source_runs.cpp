#include "driver/source_runs.h"

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/decode_state.h"
#include "driver/path_limits.h"
#include "driver/run_events.h"
#include "platform/console.h"
#include "platform/directory_names.h"
#include "platform/file_system.h"
#include "platform/pattern_search.h"
#include "platform/source_prefetch.h"
#include "platform/source_warmer.h"
#include "scan/auto_decode.h"

namespace vorl {
namespace {

// Names that hold ".exe" are passed over in a pattern run.
bool PassedOver(const std::string& name) { return name.find(".exe") != std::string::npos; }

// True when `text` holds a character that makes it a pattern.
bool HoldsWildcard(const char* text) { return std::strpbrk(text, "*?[") != nullptr; }

// Sets decodeState.directory to `directory`, with a separator put after it
// where it has none; false, and nothing set, when that does not fit.
bool SetOutputDirectory(const char* directory, std::size_t length) {
  DecodeState& state = decodeState;
  const bool needsSeparator =
      length > 0 && directory[length - 1] != '/' && directory[length - 1] != '\\';
  if (length + (needsSeparator ? 1 : 0) > kMaxPathLength) return false;
  std::memcpy(state.directory, directory, length);
  if (needsSeparator) state.directory[length++] = '/';
  state.directory[length] = '\0';
  return true;
}

// One source of the option form, as its kind asks.
void DecodeOptionSource(const char* source, const char* outputDirectory) {
  DecodeState& state = decodeState;
  const std::size_t length = std::strlen(source);
  if (length > kMaxPathLength) {
    Print("Parameter too long (max. 259 characters) !\r\n");
    ++state.errorCount;
    return;
  }
  if (std::strcmp(source, "-") == 0) {
    [[maybe_unused]] const bool set =
        SetOutputDirectory(outputDirectory != nullptr ? outputDirectory : "",
                           outputDirectory != nullptr ? std::strlen(outputDirectory) : 0);
    NoteFileBegun(source, 0, 1);
    AutoDecodeStandardInput();  // each failure is reported and counted inside
    NoteFileDone();
    return;
  }
  if (IsDirectory(source)) {
    // A directory's files, as a pattern run takes the current directory's.
    std::string prefix(source);
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    if (!SetOutputDirectory(
            outputDirectory != nullptr ? outputDirectory : prefix.c_str(),
            outputDirectory != nullptr ? std::strlen(outputDirectory) : prefix.size())) {
      Print("Parameter too long (max. 259 characters) !\r\n");
      ++state.errorCount;
      return;
    }
    [[maybe_unused]] const bool found = DecodeMatchingFiles(prefix.c_str(), "*", source);
    return;
  }
  const int prefixLength = DirectoryPrefixLength(source);
  if (outputDirectory != nullptr) {
    // The option parser has checked that it fits.
    [[maybe_unused]] const bool set =
        SetOutputDirectory(outputDirectory, std::strlen(outputDirectory));
  } else {
    [[maybe_unused]] const bool set =
        SetOutputDirectory(source, static_cast<std::size_t>(prefixLength));
  }
  if (HoldsWildcard(source + prefixLength) && !NameExists(source)) {
    const std::string directory(source, static_cast<std::size_t>(prefixLength));
    [[maybe_unused]] const bool found =
        DecodeMatchingFiles(directory.c_str(), source + prefixLength, source);
    return;
  }
  NoteFileBegun(source, 0, 1);
  AutoDecode(source);  // each failure is reported and counted inside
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
  SourceWarmer warmer;
  warmer.Start(search.Names(), PassedOver);
  SourcePrefetch prefetch;
  prefetch.Start(search.Names(), PassedOver);
  const std::size_t directoryLength = std::strlen(directory);
  long long taken = 0;
  do {
    ++taken;
    warmer.Reached(search.Position());
    prefetch.Reached(search.Position());
    // The name within its directory decides, as in the current directory.
    if (PassedOver(name.substr(directoryLength))) continue;
    if (decodeState.debugOutput) Print("Decode file: (%s)\r\n", name.c_str());
    NoteFileBegun(name.c_str(), taken - 1, search.Count());
    AutoDecode(name.c_str());  // each failure is reported and counted inside
    NoteFileDone();
  } while (search.Next(name) == 0);
  prefetch.Stop();
  warmer.Stop();
  search.Close();
  return true;
}

void DecodeOptionSources(const char* const* sources, int count, const char* outputDirectory) {
  for (int i = 0; i < count; ++i) DecodeOptionSource(sources[i], outputDirectory);
}

}  // namespace vorl
