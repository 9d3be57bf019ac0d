#include "platform/directory_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <climits>

#include "platform/posix/linux_calls.h"

namespace vorl {

int ListMatchingNames(const char* prefix, const char* pattern, std::vector<std::string>& names) {
  DIR* directory = ::opendir(*prefix == '\0' ? "." : prefix);
  if (directory == nullptr) return 1;
  try {
    std::string path = prefix;
    const std::size_t prefixLength = path.size();
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
      path.resize(prefixLength);
      path += entry->d_name;
      if (IsRegularEntry(*entry, path.c_str())) names.push_back(path);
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

bool IsDirectory(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace vorl
