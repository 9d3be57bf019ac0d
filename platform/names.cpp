// The pattern search, the same on every system over its ListMatchingNames.
#include "platform/names.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorl {

int PatternSearch::First(const char* directory, const char* pattern, std::string& name) {
  Close();
  int result = 0;
  try {
    result = ListMatchingNames(directory, pattern, names_);
    // Byte order, so that a run over the same files is the same run every time.
    std::sort(names_.begin(), names_.end());
    // Room for the longest name, so that Next never needs memory.
    name.reserve(std::strlen(directory) + LongestListedName());
  } catch (const std::bad_alloc&) {
    // A list that is not whole would pass files over without a word.
    result = 1;
  }
  if (result != 0) names_ = {};
  if (names_.empty()) return 1;
  name.assign(names_[0]);
  next_ = 1;
  return 0;
}

int PatternSearch::Next(std::string& name) {
  while (next_ < names_.size()) {
    const std::string& candidate = names_[next_++];
    if (IsListedFile(candidate.c_str())) {
      name.assign(candidate);
      return 0;
    }
  }
  return 1;
}

void PatternSearch::Close() {
  names_.clear();
  next_ = 0;
}

}  // namespace vorl
