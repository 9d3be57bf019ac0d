// A name that Windows cannot hold would keep the decoded file from being
// stored, or worse: the system drops a trailing dot or blank, so the file
// would land under another name than the run reports, and CON or NUL.txt
// open a device, which would swallow the data. Such a name is stored under
// one the user can open instead, as close to the announced name as it can
// be: each character that cannot stand becomes "_", and a device name gets a
// "_" before it. The work and part-info names are formed from this name too,
// so a posting keeps its files from run to run. Bytes that are not UTF-8
// stay as they are here: the file layer reads them as Windows-1252.
#include "platform/names.h"

#include <cstring>

#include "platform/windows/win32.h"

namespace vorl {
namespace {

bool CannotStand(unsigned char c) {
  return (c >= 1 && c <= 31) || std::strchr("<>:\"|?*", c) != nullptr;
}

}  // namespace

std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity) {
  const std::size_t length = std::strlen(announced);
  // The blanks and dots at the end, from `kept` on, become "_".
  std::size_t kept = length;
  while (kept > 0 && (announced[kept - 1] == ' ' || announced[kept - 1] == '.')) --kept;
  // A device is named by the part before the first dot. Once the end is
  // changed, that part reaches into the "_" of the end when the first dot
  // lies there or there is none ("CON." is stored as "CON_", "CON " as
  // "CON_"), and then it names no device. The characters that become "_"
  // elsewhere appear in no device name, before or after.
  const std::size_t firstDot = std::strcspn(announced, ".");
  const bool device = windows::HasDeviceStem(announced) && !(firstDot >= kept && kept < length);
  std::size_t out = 0;
  const auto put = [&](char c) {
    if (out + 1 < capacity) stored[out] = c;
    ++out;
  };
  if (device) put('_');
  for (std::size_t i = 0; i < length; ++i) {
    const char c = announced[i];
    put(i >= kept || CannotStand(static_cast<unsigned char>(c)) ? '_' : c);
  }
  stored[out < capacity ? out : capacity - 1] = '\0';
  return out;
}

}  // namespace vorl
