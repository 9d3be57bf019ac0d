// The scratch files of the tests that read and write through the C library
// alike on every system; the system's own calls are in tests/support/posix/
// and tests/support/windows/.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/scratch_directory.h"

namespace vorl::test {

ScratchDir::ScratchDir() : path_(MakeScratchDirectory()) {}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  if (std::getenv("VORL_KEEP_SCRATCH") != nullptr) {
    std::fprintf(stderr, "scratch directory kept: %s\n", path_.c_str());
    return;
  }
  RemoveScratchTree(path_);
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

}  // namespace vorl::test
