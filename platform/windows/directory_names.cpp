// The search lists the current directory (FindFirstFileExW over "*") and
// matches each name itself, rather than handing the pattern to the system:
// the system also matches a pattern against a file's short 8.3 name, so that
// "*.txt" would return "notes.txtx", and the list must be the same on every
// volume. The match follows what a Windows user expects of a pattern: "*" any
// run of characters, "?" one character, everything else itself, letters in
// either case (as the file system compares names); "[" is no class here.
#include "platform/names.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/windows/win32.h"

namespace vorl {
namespace {

// Bytes of the UTF-8 form of the longest name (255 UTF-16 units, each up to
// three bytes) and its NUL.
constexpr std::size_t kLongestName = 3 * 255 + 1;

// What the user passes over: directories, devices, hidden and system files
// (a reparse point, a link, counts by what it points to, as on POSIX).
bool IsListed(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN |
                        FILE_ATTRIBUTE_SYSTEM)) == 0;
}

}  // namespace

bool IsListedFile(const char* name) {
  windows::WidePath wide;
  if (windows::ToWide(name, wide) != 0) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link: what it points to decides.
    const HANDLE target = CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(target, &information) != 0 &&
                       GetFileType(target) == FILE_TYPE_DISK;
    CloseHandle(target);
    return known && IsListed(information.dwFileAttributes);
  }
  return IsListed(data.dwFileAttributes);
}

namespace {

// The upper-case form of `text` as the file system compares names (ordinal,
// without the rules of a language).
void Fold(wchar_t* text) {
  const int length = static_cast<int>(wcslen(text));
  if (length > 0) CharUpperBuffW(text, static_cast<DWORD>(length));
}

// Wildcard match of `name` against `pattern`, both folded: "*" matches any
// run, "?" any one unit. Backtracks only to the last "*", so it takes time
// linear in the name for each star.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == L'\0';
}

}  // namespace

int ListMatchingNames(const char* prefix, const char* pattern, std::vector<std::string>& names) {
  windows::WidePath folded;
  if (windows::ToWide(pattern, folded) != 0) return 1;
  Fold(folded.text);
  const std::string everything = std::string(prefix) + "*";
  windows::WidePath wideEverything;
  if (windows::ToWide(everything.c_str(), wideEverything) != 0) return 1;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(wideEverything.text, FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 1;
  try {
    char utf8[kLongestName];
    std::string path = prefix;
    const std::size_t prefixLength = path.size();
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) continue;
      wchar_t upper[MAX_PATH];
      static_assert(sizeof upper == sizeof entry.cFileName);
      std::copy(std::begin(entry.cFileName), std::end(entry.cFileName), upper);
      Fold(upper);
      if (!Matches(folded.text, upper)) continue;
      // A name that is no valid UTF-16 has no UTF-8 form to open it by.
      if (!windows::FromWide(entry.cFileName, utf8, sizeof utf8)) continue;
      path.resize(prefixLength);
      path += utf8;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
          !IsListedFile(path.c_str())) {
        continue;
      }
      names.push_back(path);
    } while (FindNextFileW(search, &entry));
  } catch (...) {
    FindClose(search);
    throw;
  }
  FindClose(search);
  return 0;
}

std::size_t LongestListedName() { return kLongestName; }

bool IsDirectory(const char* path) {
  windows::WidePath wide;
  if (windows::ToWide(path, wide) != 0) return false;
  const DWORD attributes = GetFileAttributesW(wide.text);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace vorl
