// What the fuzz targets that touch files share: a private directory for the
// process, and a way to stop with a message that names the broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorl::fuzz {

// A fresh directory of this process under $TMPDIR (or /tmp), made at the first
// call and removed with everything in it when the process exits normally.
// Returns its absolute path, without a final slash.
const std::string& ScratchRoot();

// Names of the entries of `directory` (without "." and ".."), sorted.
std::vector<std::string> ListNames(const std::string& directory);

// Removes every entry of `directory`, directories with their contents.
void EmptyDirectory(const std::string& directory);

// Writes `size` bytes at `data` as the whole content of `path`; false on failure.
bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The whole content of `path`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Prints "fuzz check failed: " and the message on standard error and aborts,
// so that libFuzzer keeps the input (and a replay fails).
[[noreturn, gnu::format(printf, 1, 2)]] void Fail(const char* format, ...);

// A printable form of `bytes` for failure messages: C escapes, cut to `limit`.
std::string Escaped(const std::string& bytes, std::size_t limit = 200);

}  // namespace vorl::fuzz
