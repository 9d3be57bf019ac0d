/*
 * Collects the names in the working directory that match a pattern and lead to regular files, and
 * can check a name again later.
 */
#include "platform/directory_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <climits>

#include "platform/posix/linux_calls.h"

namespace vorl {

int ListMatchingNames(const char* pattern, std::vector<std::string>& names) {
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return 1;
  try {
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
      if (IsRegularEntry(*entry)) names.emplace_back(entry->d_name);
    }
  } catch (...) {
    ::closedir(directory);
    throw;
  }
  ::closedir(directory);
  return 0;
}

// With Linux's NAME_MAX of 255 this gives 256.
std::size_t LongestListedName() { return NAME_MAX + 1; }

// stat follows links, so a link whose target has gone gives false.
bool IsListedFile(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace vorl
