// Names on Windows: renames, removal and kinds of names, and the listing of a
// directory for the pattern search. The names that Windows does not let a
// file have, and the stored names formed around them, are in win32.cpp.
//
// The search lists the directory (FindFirstFileExW over "*") and matches each
// name itself, rather than handing the pattern to the system: the system also
// matches a pattern against a file's short 8.3 name, so that "*.txt" would
// return "notes.txtx", and the list must be the same on every volume. The
// match follows what a Windows user expects of a pattern: "*" any run of
// characters, "?" one character, everything else itself, letters in either
// case (as the file system compares names); "[" is no class here.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

#include "platform/os.h"
#include "platform/windows/win32.h"

namespace vorl {
namespace {

// The attributes of what stands under `path` itself, INVALID_FILE_ATTRIBUTES
// for nothing. A device name stands for a device wherever it is asked for.
DWORD AttributesOf(const char* path, int& error) {
  windows::WidePath wide;
  error = windows::ToWide(path, wide);
  if (error != 0) return INVALID_FILE_ATTRIBUTES;
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD last = GetLastError();
    if (last != ERROR_FILE_NOT_FOUND && last != ERROR_PATH_NOT_FOUND)
      error = windows::ErrnoOf(last);
  }
  return attributes;
}

bool IsRegular(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int Move(const char* from, const char* to, DWORD how) {
  // A target name that Windows would change or read as a device must not
  // send the file somewhere else.
  if (windows::IsForbiddenName(to)) return EINVAL;
  windows::WidePath wideFrom;
  windows::WidePath wideTo;
  if (const int error = windows::ToWide(from, wideFrom)) return error;
  if (const int error = windows::ToWide(to, wideTo)) return error;
  if (MoveFileExW(wideFrom.text, wideTo.text, how)) return 0;
  return windows::LastErrno();
}

}  // namespace

// Without MOVEFILE_REPLACE_EXISTING the rename fails when the target exists,
// and the file system decides that in the same step as it renames (NTFS
// renames under its own lock), so no other writer can slip in between. Without
// MOVEFILE_COPY_ALLOWED it never turns into a copy.
int RenameNoReplace(const char* from, const char* to) {
  // MoveFileEx renames a file onto its own name (or the same name in another
  // case) without a word; that target is taken as well.
  // A device name "exists" everywhere, but it is no file that stands there.
  if (windows::IsForbiddenName(to)) return EINVAL;
  int error = 0;
  if (AttributesOf(to, error) != INVALID_FILE_ATTRIBUTES) return kRenameTargetExists;
  error = Move(from, to, 0);
  return error == EEXIST ? kRenameTargetExists : error;
}

// The replaced file is the part-info file; its new content is whole and closed
// in the temporary file before this rename. NTFS logs a rename as one change
// of the directory, so after a crash the name holds either the old file or the
// new one, whole, never neither: the same reasoning as rename(2) on POSIX.
// MOVEFILE_WRITE_THROUGH returns only once the change is on the disk, as a
// run that reports a stored part must be able to rely on.
int RenameReplacing(const char* from, const char* to) {
  return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Files without a name, the only ones that get a second name, are never made
// here (File::CreateUnnamedBeside fails), so no link is ever asked for.
bool MeansNoHardLinks(int /*error*/) { return false; }

int RemoveUnlessDirectory(const char* path) {
  int error = 0;
  const DWORD attributes = AttributesOf(path, error);
  if (attributes == INVALID_FILE_ATTRIBUTES) return error;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  windows::WidePath wide;
  if (const int convert = windows::ToWide(path, wide)) return convert;
  if (DeleteFileW(wide.text)) return 0;
  const DWORD last = GetLastError();
  return last == ERROR_FILE_NOT_FOUND ? 0 : windows::ErrnoOf(last);
}

NameKind KindOfName(const char* path) {
  int error = 0;
  const DWORD attributes = AttributesOf(path, error);
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::kNothing;
  return IsRegular(attributes) && !windows::IsForbiddenName(path) ? NameKind::kRegularFile
                                                                  : NameKind::kOther;
}

bool NameExists(const char* path) {
  int error = 0;
  return AttributesOf(path, error) != INVALID_FILE_ATTRIBUTES;
}

long long RegularFileLength(const char* path) {
  windows::WidePath wide;
  if (windows::ToWide(path, wide) != 0 || windows::IsForbiddenName(path)) return -1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data) ||
      !IsRegular(data.dwFileAttributes)) {
    return -1;
  }
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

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
