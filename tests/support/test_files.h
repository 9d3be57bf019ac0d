// Scratch directories, fixed-seed data and files for tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vorl::test {

// `length` bytes from a fixed-seed generator: the same seed gives the same bytes.
std::string SeededBytes(std::size_t length, std::uint32_t seed);

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes, unless VORL_KEEP_SCRATCH is set in the test's
// environment (then its path is printed).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// Writes `content` to `path`, replacing the file. Fails the test on error.
void WriteFile(const std::string& path, std::string_view content);

// The bytes of `path`; an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

// Creates the directory `path`. Fails the test on error.
void MakeDirectory(const std::string& path);

// True when something stands under `path` (lstat).
bool Exists(const std::string& path);

// True when the tests are built for Windows, whose rules for file names
// differ (see FormStoredName in platform/os.h).
bool BuiltForWindows();

// Every regular file below `directory` (relative names, "sub/x" for a file in
// a subdirectory) with its content.
std::map<std::string, std::string> ListFiles(const std::string& directory);

// Enters `directory` as the current directory and goes back to the previous
// one when the object goes, whatever happens in between.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& directory);
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_ = false;
};

// `bytes` as a C++ string literal with visible escapes ("a\r\n"), for printing
// the actual output of a failed comparison ready to paste into a test.
std::string AsLiteral(std::string_view bytes);

}  // namespace vorl::test
