// The scratch files of the tests over POSIX calls.
#include "tests/support/test_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace vorl::test {
namespace {

// Walks `directory` depth first without following symbolic links; `visit` gets the
// path relative to `directory` and the entry's lstat data.
void Walk(const std::string& directory, const std::string& relative,
          const std::function<void(const std::string&, const struct stat&)>& visit) {
  const std::string here = relative.empty() ? directory : directory + "/" + relative;
  DIR* dir = opendir(here.c_str());
  if (dir == nullptr) return;
  // The names are gathered and the stream closed before descending, so a deep tree never holds
  // more than one of these streams open.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    // At the root the bare name is used, so that `visit` gets "sub/a" and not "/sub/a".
    const std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat info {};
    if (lstat((directory + "/" + child).c_str(), &info) != 0) continue;
    visit(child, info);
    // lstat describes a link itself, so a link to a directory is visited but not entered, and a
    // link back up the tree cannot cause an endless walk.
    if (S_ISDIR(info.st_mode)) Walk(directory, child, visit);
  }
}

}  // namespace

// Tests take write or search permission away from directories to provoke failures,
// so every directory is made accessible again before its entries go.
void RemoveScratchTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // This must precede opendir, which needs read permission, and the removal of the entries,
    // which needs write and search permission on this directory.
    chmod(path.c_str(), S_IRWXU);
    if (DIR* dir = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          names.emplace_back(entry->d_name);
        }
      }
      closedir(dir);
      for (const std::string& name : names) RemoveScratchTree(path + "/" + name);
    }
    // An entry that could not be removed makes this fail too. Failures are only printed, so the
    // siblings and the parent are still attempted.
    if (rmdir(path.c_str()) != 0) {
      std::fprintf(stderr, "cannot remove scratch directory %s: %s\n", path.c_str(),
                   std::strerror(errno));
    }
  } else if (unlink(path.c_str()) != 0) {
    std::fprintf(stderr, "cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

std::string MakeScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/vorl-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it gets a writable, zero-terminated copy, and `pattern`
  // stays intact for the message.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp(" << pattern << ") failed: " << std::strerror(errno);
    return {};
  }
  return buffer.data();
}

bool BuiltForWindows() { return false; }

bool Exists(const std::string& path) {
  // With lstat a dangling link counts as existing, while a path that cannot be examined, say below
  // an unsearchable directory, counts as missing.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Maps the path relative to `directory` to the content, for regular files at any depth. Links and
// empty directories leave no trace, and a directory that cannot be opened gives an empty map.
std::map<std::string, std::string> ListFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  Walk(directory, "", [&](const std::string& relative, const struct stat& info) {
    if (S_ISREG(info.st_mode)) files[relative] = ReadFile(directory + "/" + relative);
  });
  return files;
}

// A failed assertion returns from this function alone; the caller goes on unless it checks for the
// failure.
void MakeDirectory(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
}

CurrentDirectoryGuard::CurrentDirectoryGuard(const std::string& directory) {
  if (char* previous = ::getcwd(nullptr, 0)) {
    previous_ = previous;
    std::free(previous);
  }
  entered_ = ::chdir(directory.c_str()) == 0;
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  // Goes back only when the constructor did change the directory and knew the one before it.
  if (entered_ && !previous_.empty()) {
    [[maybe_unused]] int ignored = ::chdir(previous_.c_str());
  }
}

}  // namespace vorl::test
