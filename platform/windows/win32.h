// What the Windows layer shares: handles kept in a Descriptor, errno values
// for Win32 errors, UTF-8 paths as the wide paths of the W functions, and the
// names that Windows does not let a file have.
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

// Converts the UTF-8 `path` into `wide`. The bytes of a name are its UTF-8
// text, so that a name announced in UTF-8 is stored as the same characters;
// bytes that are no UTF-8 give EILSEQ (no name could be chosen for them that
// reads back as the same bytes), a path too long for WidePath or a name of
// more than 255 UTF-16 units ENAMETOOLONG.
// Returns 0 or that errno.
[[nodiscard]] int ToWide(const char* path, WidePath& wide);

// Converts a UTF-16 name that the system returned into UTF-8, at most
// `capacity` bytes with the terminating NUL. False when it does not fit or is
// no valid UTF-16.
[[nodiscard]] bool FromWide(const wchar_t* name, char* out, std::size_t capacity);

// True when the last component of `path` is a name that a Windows file cannot
// have: a character that the system forbids or reads as a wildcard or a
// stream (<>:"|?* and the control characters), a trailing dot or blank (which
// the system drops, so the file would get another name), or a device name
// such as CON, NUL, COM1 or LPT1, alone or followed by an extension (which
// opens the device instead of a file).
[[nodiscard]] bool IsForbiddenName(const char* path);

// Length of the directory part of `path`, up to and including its last
// separator ("\" or "/"), or 0 for none.
[[nodiscard]] std::size_t DirectoryPartLength(const char* path);

}  // namespace vorl::windows
