// The scratch files of the tests on Windows, over std::filesystem: Windows
// lacks the POSIX calls of tests/support/posix/test_files.cpp (mkdtemp, lstat,
// the permission bits).
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "tests/support/scratch_directory.h"

namespace vorl::test {
namespace fs = std::filesystem;

std::string MakeScratchDirectory() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    ADD_FAILURE() << "no temporary directory: " << error.message();
    return {};
  }
  // A name that no other test process picks: the system's random numbers.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "vorl-test-%08x", static_cast<unsigned>(random()));
    const fs::path candidate = base / name;
    if (fs::create_directory(candidate, error)) return candidate.generic_string();
  }
  ADD_FAILURE() << "cannot create a scratch directory in " << base.string();
  return {};
}

void RemoveScratchTree(const std::string& path) {
  // Tests make files read-only to provoke failures, and Windows removes no
  // read-only file: each is made writable again first.
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(path, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(path, error);
  if (error) std::fprintf(stderr, "cannot remove scratch directory %s\n", path.c_str());
}

bool BuiltForWindows() { return true; }

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::map<std::string, std::string> ListFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(directory, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
    const std::string relative = fs::relative(entry->path(), directory, error).generic_string();
    files[relative] = ReadFile(entry->path().string());
  }
  return files;
}

void MakeDirectory(const std::string& path) {
  std::error_code error;
  ASSERT_TRUE(fs::create_directory(path, error)) << path << ": " << error.message();
}

CurrentDirectoryGuard::CurrentDirectoryGuard(const std::string& directory) {
  std::error_code error;
  previous_ = fs::current_path(error).string();
  fs::current_path(directory, error);
  entered_ = !error;
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  if (entered_ && !previous_.empty()) {
    std::error_code error;
    fs::current_path(previous_, error);
  }
}

}  // namespace vorl::test
