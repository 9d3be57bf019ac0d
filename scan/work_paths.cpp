#include "scan/work_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/decode_state.h"
#include "platform/console.h"

namespace vorl {
namespace {

// Length of the temporary part file's suffix, which AddPart appends to the
// part-info path.
constexpr std::size_t kTemporarySuffixLength = 4;

}  // namespace

void ReportNameTooLong(const char* name, const char* extension) {
  // The message shows the first 259 characters of the name, extension included.
  const int nameShown = static_cast<int>(std::min(std::strlen(name), kMaxPathLength));
  const int extensionShown = static_cast<int>(
      std::min(std::strlen(extension), kMaxPathLength - static_cast<std::size_t>(nameShown)));
  Print("Name too long in =ybegin line. (%.*s%.*s)\r\n", nameShown, name, extensionShown,
        extension);
  ++decodeState.errorCount;
}

bool FormWorkPaths(WorkPaths& paths) {
  const DecodeState& state = decodeState;
  int workLength;
  int partInfoLength = 0;
  if (state.partNumber == 0) {
    workLength = std::snprintf(paths.workPath, kPathCapacity, "%sdecode.tmp", state.directory);
    paths.partInfoPath[0] = '\0';
  } else {
    workLength = std::snprintf(paths.workPath, kPathCapacity, "%s%s%s(%lld).tmp", state.directory,
                               state.baseName, state.extension, state.fileSize);
    partInfoLength =
        std::snprintf(paths.partInfoPath, kPathCapacity, "%s%s%s(%lld).dec", state.directory,
                      state.baseName, state.extension, state.fileSize);
    partInfoLength += static_cast<int>(kTemporarySuffixLength);
  }
  const std::size_t targetLength =
      std::strlen(state.directory) + std::strlen(state.baseName) + std::strlen(state.extension);
  const auto fits = [](long long length) {
    return length >= 0 && length <= static_cast<long long>(kMaxPathLength);
  };
  if (!fits(workLength) || !fits(partInfoLength) || !fits(static_cast<long long>(targetLength))) {
    ReportNameTooLong(state.baseName, state.extension);
    return false;
  }
  return true;
}

void FormTargetPath() {
  DecodeState& state = decodeState;
  // Every part fits: the header check keeps the unmarked path within 259
  // characters and marking keeps the marked one there.
  std::size_t length = 0;
  for (const char* field : {state.directory, state.baseName, state.extension}) {
    const std::size_t fieldLength = std::min(std::strlen(field), kMaxPathLength - length);
    std::memcpy(state.targetPath + length, field, fieldLength);
    length += fieldLength;
  }
  state.targetPath[length] = '\0';
}

}  // namespace vorl
