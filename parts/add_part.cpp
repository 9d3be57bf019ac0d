// The part-info file lists the ranges of a posting still missing, one line
// "first,last\r\n" each, positions counted from 1, in ascending order. AddPart
// cuts a received part out of that list. The new list goes to a temporary file
// that replaces the old one in one atomic rename, and only when it was written
// whole: at every moment there is exactly one complete record.
#include "parts/add_part.h"

#include <cstring>

#include "decode/decimal.h"
#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "parts/part_info_file.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vorl {
namespace {

// The new list as it is written to the temporary part file.
struct NewList {
  File& file;
  int lineCount = 0;
  int error = 0;  // errno of the first failed write
};

void WriteText(NewList& list, const char* text, std::size_t length) {
  if (list.error == 0) list.error = list.file.Write(text, length);
  ++list.lineCount;
}

void WriteRange(NewList& list, long long first, long long last) {
  char line[kRangeLineCapacity];
  WriteText(list, line, FormatRangeLine(line, first, last));
}

// Writes what is left of the missing range first..last once begin..end has
// arrived. Returns true once the ranges from here on lie after the part.
bool CutRange(NewList& list, long long first, long long last, long long begin, long long end) {
  if (first < begin) {
    if (last < begin) {
      WriteRange(list, first, last);
    } else if (last <= end) {
      WriteRange(list, first, begin - 1);
    } else {
      WriteRange(list, first, begin - 1);
      WriteRange(list, end + 1, last);
    }
    return false;
  }
  if (first == begin) {
    if (last < end) return false;
    if (last > end) WriteRange(list, end + 1, last);
    return true;
  }
  if (first > end) {
    WriteRange(list, first, last);
    return true;
  }
  if (last <= end) return false;
  WriteRange(list, end + 1, last);
  return true;
}

int ReportCorruptLine(const char* line, int result) {
  Print("Corrupt part-info file (%s)\r\n", line);
  ++decodeState.errorCount;
  return result;
}

int ReportNotReplaced(const char* partInfoPath, const char* temporaryPath, int error) {
  RemoveUnlessDirectory(temporaryPath);
  Print("AddPart: Cannot replace part-info file (%s) [reason: %d]\r\n", partInfoPath, error);
  ++decodeState.errorCount;
  return kAddPartNotReplaced;
}

}  // namespace

int AddPart(const char* partInfoPath, long long begin, long long end) {
  DecodeState& state = decodeState;
  if (state.debugOutput) Print("AddPart (%s) [%lld - %lld]\r\n", partInfoPath, begin, end);

  char temporaryPath[2 * kPathCapacity];
  if (!FormTemporaryPartPath(temporaryPath, sizeof temporaryPath, partInfoPath)) {
    temporaryPath[0] = '\0';
  }

  File partInfo;
  if (File::OpenRead(partInfoPath, partInfo) != 0) {
    Print("AddPart:  Part Info File not found (%s)\r\n", partInfoPath);
    ++state.errorCount;
    return kAddPartInfoNotFound;
  }
  // A length that cannot be told counts as not empty.
  if (partInfo.Length() == 0) return kAddPartAlreadyEmpty;

  File temporary;
  if (const int error = File::CreateWrite(temporaryPath, temporary)) {
    Print("AddPart: Cannot create temporary part file (%s) [reason: %d]\r\n", temporaryPath, error);
    ++state.errorCount;
    return kAddPartNoTemporary;
  }
  // A list holds a line for each gap, hundreds for a posting whose parts came
  // shuffled: gathered, it goes out in one write. A failed write then shows
  // when the list is passed on, at the latest when the file is closed.
  temporary.BufferWrites();

  NewList list{temporary};
  bool copying = false;
  char line[kPartInfoLineBound];
  while (list.error == 0 && ReadLine(line, kPartInfoLineBound, partInfo)) {
    // Once past the part every range lies after it: copied as it stands.
    if (copying) {
      char copied[kPartInfoLineBound + 2];
      const std::size_t length = std::strlen(line);
      std::memcpy(copied, line, length);
      std::memcpy(copied + length, "\r\n", 2);
      WriteText(list, copied, length + 2);
      continue;
    }
    const long long first = ReadDecimal(line);
    if (first == 0) return ReportCorruptLine(line, kAddPartZeroFirst);
    const char* comma = std::strchr(line, ',');
    if (comma == nullptr) return ReportCorruptLine(line, kAddPartNoComma);
    const long long last = ReadDecimal(comma + 1);
    copying = CutRange(list, first, last, begin, end);
  }

  // A list cut short by a failed read or write must never replace the record.
  int error = list.error != 0 ? list.error : partInfo.ReadErrno();
  partInfo.Close();
  if (const int closeError = temporary.Close(); error == 0) error = closeError;
  if (error == 0) error = RenameReplacing(temporaryPath, partInfoPath);
  if (error != 0) return ReportNotReplaced(partInfoPath, temporaryPath, error);
  return list.lineCount;
}

}  // namespace vorl
