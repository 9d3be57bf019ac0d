#include "platform/pattern_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <new>

#include "platform/posix/linux_calls.h"

namespace vorl {
namespace {

bool IsRegularFile(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int PatternSearch::First(const char* pattern, std::string& name) {
  Close();
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return 1;
  int result = 0;
  try {
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
      if (IsRegularEntry(*entry)) names_.emplace_back(entry->d_name);
    }
    // Byte order, so that a run over the same files is the same run every time.
    std::sort(names_.begin(), names_.end());
    // Room for the longest name, so that Next never needs memory.
    name.reserve(NAME_MAX + 1);
  } catch (const std::bad_alloc&) {
    // A list that is not whole would pass files over without a word.
    names_ = {};
    result = 1;
  }
  ::closedir(directory);
  if (result != 0 || names_.empty()) return 1;
  name.assign(names_[0]);
  next_ = 1;
  return 0;
}

int PatternSearch::Next(std::string& name) {
  while (next_ < names_.size()) {
    const std::string& candidate = names_[next_++];
    if (IsRegularFile(candidate.c_str())) {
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
