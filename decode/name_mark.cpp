#include "decode/name_mark.h"

#include <algorithm>
#include <cstring>

#include "driver/decode_state.h"

namespace vorl {
namespace {

// How much of baseName, the mark and extension a marked name keeps.
struct MarkedLengths {
  std::size_t base;
  std::size_t mark;
  std::size_t extension;
};

MarkedLengths FitMark(const char* mark) {
  const DecodeState& state = decodeState;
  MarkedLengths kept{std::strlen(state.baseName), std::strlen(mark), std::strlen(state.extension)};
  const std::size_t directoryLength = std::strlen(state.directory);
  const std::size_t room = directoryLength < kMaxPathLength ? kMaxPathLength - directoryLength : 0;

  // A damaged file must keep its mark, so the name gives way first, then the
  // extension, and the mark itself only when nothing else is left.
  std::size_t excess = kept.base + kept.mark + kept.extension;
  excess = excess > room ? excess - room : 0;
  for (std::size_t* length : {&kept.base, &kept.extension, &kept.mark}) {
    const std::size_t cut = std::min(excess, *length);
    *length -= cut;
    excess -= cut;
  }
  return kept;
}

}  // namespace

void MarkBaseName(const char* mark) {
  DecodeState& state = decodeState;
  const MarkedLengths kept = FitMark(mark);
  char marked[kPathCapacity];
  std::memcpy(marked, state.baseName, kept.base);
  std::memcpy(marked + kept.base, mark, kept.mark);
  marked[kept.base + kept.mark] = '\0';
  std::memcpy(state.baseName, marked, kept.base + kept.mark + 1);
  state.extension[kept.extension] = '\0';
}

void FormMarkedPath(const char* mark, char* path) {
  const DecodeState& state = decodeState;
  const MarkedLengths kept = FitMark(mark);
  // The directory is never cut: FitMark cut the rest to the room beside it.
  const std::size_t directoryLength = std::min(std::strlen(state.directory), kMaxPathLength);
  char* end = path;
  end = static_cast<char*>(std::memcpy(end, state.directory, directoryLength)) + directoryLength;
  end = static_cast<char*>(std::memcpy(end, state.baseName, kept.base)) + kept.base;
  end = static_cast<char*>(std::memcpy(end, mark, kept.mark)) + kept.mark;
  end = static_cast<char*>(std::memcpy(end, state.extension, kept.extension)) + kept.extension;
  *end = '\0';
}

}  // namespace vorl
