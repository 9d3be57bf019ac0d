#include "platform/pattern_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

namespace vorl {
namespace {

bool IsRegularFile(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// What the directory entry tells of its kind saves a stat per file; a link
// is followed, and a file system that does not tell is asked.
bool IsRegularFile(const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return true;
    case DT_LNK:
    case DT_UNKNOWN:
      return IsRegularFile(entry.d_name);
    default:
      return false;
  }
}

}  // namespace

int PatternSearch::First(const char* pattern, std::string& name) {
  Close();
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return 1;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
    if (IsRegularFile(*entry)) names_.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  // Byte order, so that a run over the same files is the same run every time.
  std::sort(names_.begin(), names_.end());
  if (names_.empty()) return 1;
  name = names_[0];
  next_ = 1;
  return 0;
}

int PatternSearch::Next(std::string& name) {
  while (next_ < names_.size()) {
    const std::string& candidate = names_[next_++];
    if (IsRegularFile(candidate.c_str())) {
      name = candidate;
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
