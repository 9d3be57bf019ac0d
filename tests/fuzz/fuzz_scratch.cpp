/*
 * Gives the fuzz targets one scratch directory per process, helpers for whole files and the
 * failure exit they share. The directory is made on first use and its path kept from then on.
 * Directory errors end in Fail, while the whole-file helpers return false and leave the decision
 * to the caller. Since abort runs no exit handlers, a run stopped by Fail leaves its scratch
 * directory behind.
 */
#include "tests/fuzz/fuzz_scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vorl::fuzz {
namespace {

std::string MakeScratchRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
  pattern += "/vorl-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch directory");
  std::string root = std::filesystem::canonical(pattern).string();
  // An atexit handler cannot capture, so the path lives in a static. It is constructed before the
  // handler is registered, and so destroyed only after the handler has run.
  static std::string removeAtExit;
  removeAtExit = root;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(removeAtExit, ignored);
  });
  return root;
}

}  // namespace

const std::string& ScratchRoot() {
  static const std::string root = MakeScratchRoot();
  return root;
}

std::vector<std::string> ListNames(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  // A failed open gives an end iterator: the loop is skipped and the error shows here.
  if (error) Fail("cannot list %s: %s", directory.c_str(), error.message().c_str());
  std::sort(names.begin(), names.end());
  return names;
}

void EmptyDirectory(const std::string& directory) {
  for (const std::string& name : ListNames(directory)) {
    std::error_code error;
    std::filesystem::remove_all(directory + "/" + name, error);
    if (error)
      Fail("cannot remove %s/%s: %s", directory.c_str(), name.c_str(), error.message().c_str());
  }
}

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fwrite returns 0 for a size of 0, which would look like a failure.
  const bool written = size == 0 || std::fwrite(data, size, 1, file) == 1;
  // Closing comes first so that it also happens after a failed write; it reports errors in
  // flushing buffered bytes too.
  return std::fclose(file) == 0 && written;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  // fread returns 0 both at the end and on an error; only the stream can tell which, so ask before
  // closing it.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

void Fail(const char* format, ...) {
  std::fputs("fuzz check failed: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

std::string Escaped(const std::string& bytes, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Unsigned, so that byte 0xFF prints as \xff and not sign-extended.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      text += escape;
    } else {
      text += static_cast<char>(c);
    }
  }
  // The limit counts input bytes: 200 zero bytes become 800 characters.
  if (bytes.size() > limit) text += "...";
  return text;
}

}  // namespace vorl::fuzz
