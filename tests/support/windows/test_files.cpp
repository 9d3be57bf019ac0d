// The scratch files of the tests on Windows, over std::filesystem: the same
// helpers as on POSIX (tests/support/test_files.cpp), whose file calls Windows
// lacks (mkdtemp, lstat, the permission bits).
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace vorl::test {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    ADD_FAILURE() << "no temporary directory: " << error.message();
    return;
  }
  // A name that no other test process picks: the system's random numbers.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "vorl-test-%08x", static_cast<unsigned>(random()));
    const fs::path candidate = base / name;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  ADD_FAILURE() << "cannot create a scratch directory in " << base.string();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  if (std::getenv("VORL_KEEP_SCRATCH") != nullptr) {
    std::fprintf(stderr, "scratch directory kept: %s\n", path_.c_str());
    return;
  }
  // Tests make files read-only to provoke failures, and Windows removes no
  // read-only file: each is made writable again first.
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(path_, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
  if (error) std::fprintf(stderr, "cannot remove scratch directory %s\n", path_.c_str());
}

std::string ScratchDir::operator/(std::string_view name) const {
  std::string out = path_;
  out += '/';
  out += name;
  return out;
}

void WriteFile(const std::string& path, std::string_view content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
    return;
  }
  const bool written = content.empty() || std::fwrite(content.data(), content.size(), 1, file) == 1;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, got);
  std::fclose(file);
  return out;
}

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
