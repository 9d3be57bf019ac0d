#include "scan/trigger_header.h"

#include <cstring>

#include "decode/decimal.h"
#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/names.h"
#include "scan/work_paths.h"

namespace vorl {

bool IsTriggerLine(const char* line) { return std::strncmp(line, "=ybegin ", 8) == 0; }

bool ParseTriggerHeader(char* line) {
  DecodeState& state = decodeState;
  char* nameKey = std::strstr(line, "name=");
  if (nameKey == nullptr) {
    Print("'name=' not found in =ybegin line. (%s)\r\n", line);
    ++state.errorCount;
    return false;
  }
  // The name runs to the end of the line, blanks, quotes and "=" included. Its
  // directory or drive part is dropped, so every file lands in `directory`.
  const char* name = nameKey + 5;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
  }
  // The name from here on is the one this system stores (on Windows a few
  // characters and device names change): it is measured, used and shown.
  char stored[kPathCapacity];
  if (FormStoredName(name, stored, sizeof stored) > kMaxPathLength) {
    ReportNameTooLong(stored);
    return false;
  }
  std::strcpy(state.baseName, stored);

  // A key written after name= is part of the name, not a key.
  *nameKey = '\0';
  const char* sizeKey = std::strstr(line, "size=");
  if (sizeKey == nullptr) {
    Print("'size=' not found in =ybegin line. (%s)\r\n", line);
    ++state.errorCount;
    return false;
  }
  state.fileSize = ReadDecimal(sizeKey + 5);
  const char* lineKey = std::strstr(line, "line=");
  if (lineKey == nullptr) {
    Print("'line=' not found in =ybegin line. (%s)\r\n", line);
    ++state.errorCount;
    return false;
  }
  state.lineLength = ReadDecimal32(lineKey + 5);
  state.partNumber = 0;
  if (const char* partKey = std::strstr(line, "part="))
    state.partNumber = ReadDecimal32(partKey + 5);

  state.extension[0] = '\0';
  if (char* dot = std::strrchr(state.baseName, '.')) {
    std::strcpy(state.extension, dot);
    *dot = '\0';
  }
  return true;
}

}  // namespace vorl
