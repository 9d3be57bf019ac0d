// What the Windows layer shares: handles kept in an OsHandle, errno values
// for Win32 errors, paths as the wide paths of the W functions, and the names
// that Windows does not let a file have.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

namespace vorl::windows {

// An OsHandle holds a HANDLE's bits, pointer-sized; INVALID_HANDLE_VALUE is
// its -1, "no handle" as on POSIX.
[[nodiscard]] inline HANDLE HandleOf(OsHandle handle) {
  return reinterpret_cast<HANDLE>(handle.value);
}
[[nodiscard]] inline OsHandle ToOsHandle(HANDLE handle) {
  return OsHandle(reinterpret_cast<std::intptr_t>(handle));
}

// The errno value (as the C runtime numbers them) that tells what the Win32
// error `error` means; EIO for one without a match.
[[nodiscard]] int ErrnoOf(DWORD error);
// ErrnoOf(GetLastError()).
[[nodiscard]] int LastErrno();

// A path in UTF-16 for the W functions. The program's paths stay below 260
// bytes and a name that a search found below 256 UTF-16 units, so a fixed
// array takes any of them without memory from the heap.
struct WidePath {
  static constexpr std::size_t kCapacity = 1024;
  wchar_t text[kCapacity];
};

// Converts `path` into `wide`, each part between separators on its own: a
// part that is valid UTF-8 is read as UTF-8, so that a name announced in
// UTF-8 is stored as the same characters; any other part is read byte by byte
// as Windows-1252, the code page of the older articles whose names are
// Latin-1 ("caf\xe9.bin" is "café.bin"). The five bytes that 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 code points of the
// same value, as the system's own conversion does. So every path has one
// name, the same from run to run. A path too long for WidePath or a part of
// more than 255 UTF-16 units gives ENAMETOOLONG. Returns 0 or that errno.
[[nodiscard]] int ToWide(const char* path, WidePath& wide);

// Converts a UTF-16 name that the system returned into UTF-8, at most
// `capacity` bytes with the terminating NUL. False when it does not fit or is
// no valid UTF-16.
[[nodiscard]] bool FromWide(const wchar_t* name, char* out, std::size_t capacity);

// True when the last component of `path` is a name that a Windows file cannot
// have: a character that the system forbids or reads as a wildcard or a
// stream (<>:"|?* and the control characters), a trailing dot or blank (which
// the system drops, so the file would get another name), or a device name
// (HasDeviceStem).
[[nodiscard]] bool IsForbiddenName(const char* path);

// True when the part of the file name `name` (no directory part) before its
// first dot, less trailing blanks, is a name the system opens as a device:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 or LPT0-9 in any case, or COM
// and LPT with a superscript one, two or three (read as ToWide reads the
// name: UTF-8, or its 1252 byte).
[[nodiscard]] bool HasDeviceStem(const char* name);

// True for a character that no Windows name may hold: <>:"|?* and the
// controls 1-31.
[[nodiscard]] bool CannotStand(unsigned char c);

// Length of the directory part of `path`, up to and including its last
// separator ("\" or "/"), or 0 for none.
[[nodiscard]] std::size_t DirectoryPartLength(const char* path);

}  // namespace vorl::windows
