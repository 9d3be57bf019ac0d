// What the Windows layer shares: handles kept in a Descriptor, errno values
// for Win32 errors, paths as the wide paths of the W functions, and the names
// that Windows does not let a file have.
#pragma once

#include <windows.h>

#include <cstddef>

namespace vorl::windows {

// A Descriptor holds a handle as an int. Kernel handles of a 64-bit process
// fit 32 bits (Windows keeps them so, so that 32- and 64-bit processes can
// share them, and sign-extending one gives it back), and a valid one is never
// negative, so -1 stays "no handle" as on POSIX.
[[nodiscard]] inline HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(descriptor));
}
[[nodiscard]] inline int DescriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(handle));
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

// Length of the directory part of `path`, up to and including its last
// separator ("\" or "/"), or 0 for none.
[[nodiscard]] std::size_t DirectoryPartLength(const char* path);

}  // namespace vorl::windows
