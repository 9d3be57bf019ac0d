#include "decode/name_mark.h"

#include <algorithm>
#include <cstring>

#include "driver/decode_state.h"

namespace vorl {

void MarkBaseName(const char* mark) {
  DecodeState& state = decodeState;
  std::size_t baseLength = std::strlen(state.baseName);
  std::size_t extensionLength = std::strlen(state.extension);
  std::size_t markLength = std::strlen(mark);
  const std::size_t directoryLength = std::strlen(state.directory);
  const std::size_t room = directoryLength < kMaxPathLength ? kMaxPathLength - directoryLength : 0;

  // A damaged file must keep its mark, so the name gives way first, then the
  // extension, and the mark itself only when nothing else is left.
  std::size_t excess = baseLength + markLength + extensionLength;
  excess = excess > room ? excess - room : 0;
  for (std::size_t* length : {&baseLength, &extensionLength, &markLength}) {
    const std::size_t cut = std::min(excess, *length);
    *length -= cut;
    excess -= cut;
  }

  char marked[kPathCapacity];
  std::memcpy(marked, state.baseName, baseLength);
  std::memcpy(marked + baseLength, mark, markLength);
  marked[baseLength + markLength] = '\0';
  std::memcpy(state.baseName, marked, baseLength + markLength + 1);
  state.extension[extensionLength] = '\0';
}

}  // namespace vorl
