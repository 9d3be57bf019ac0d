#include "parts/part_info_file.h"

#include <cerrno>
#include <cstdio>

#include "driver/path_limits.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vorl {

std::size_t FormatRangeLine(char* out, long long first, long long last) {
  return static_cast<std::size_t>(
      std::snprintf(out, kRangeLineCapacity, "%lld,%lld\r\n", first, last));
}

bool FormTemporaryPartPath(char* out, std::size_t capacity, const char* partInfoPath) {
  const int length = std::snprintf(out, capacity, "%s.des", partInfoPath);
  return length >= 0 && static_cast<std::size_t>(length) < capacity;
}

int CreatePartInfoFile(const char* partInfoPath, long long fileSize) {
  char temporaryPath[2 * kPathCapacity];
  if (!FormTemporaryPartPath(temporaryPath, sizeof temporaryPath, partInfoPath)) {
    return ENAMETOOLONG;
  }
  File temporary;
  int error = File::CreateWrite(temporaryPath, temporary);
  if (error == 0) {
    char line[kRangeLineCapacity];
    error = temporary.Write(line, FormatRangeLine(line, 1, fileSize));
    if (const int closeError = temporary.Close(); error == 0) error = closeError;
    if (error == 0) error = RenameReplacing(temporaryPath, partInfoPath);
  }
  if (error != 0) RemoveUnlessDirectory(temporaryPath);
  return error;
}

}  // namespace vorl
