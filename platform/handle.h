// The system's handle of an open file, and its owner.
#pragma once

#include <cstdint>
#include <utility>

namespace vorl {

// What the system calls an open file: a descriptor (an int) on POSIX, a HANDLE
// on Windows. It is held pointer-sized, so that a HANDLE keeps all its bits;
// -1 is no handle on both (INVALID_HANDLE_VALUE is -1 as well). A POSIX
// descriptor converts to one as it is; platform/windows/win32.h turns a HANDLE
// into one and back.
struct OsHandle {
  constexpr OsHandle() = default;
  // Not explicit: a POSIX descriptor is an OsHandle as it is.
  constexpr OsHandle(std::intptr_t bits) : value(bits) {}
  [[nodiscard]] constexpr bool IsOpen() const { return value != -1; }
  std::intptr_t value = -1;
};

// Owns one OsHandle: closes it when destroyed (CloseOsHandle, platform/os.h),
// hands it over when moved, so that a type holding one needs no code of its
// own for either.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(OsHandle handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, OsHandle{})) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, OsHandle{});
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Close(); }

  [[nodiscard]] OsHandle get() const { return handle_; }
  [[nodiscard]] bool IsOpen() const { return handle_.IsOpen(); }

  // Closes it. Returns 0, or the errno of the failed call: some file systems
  // report a lost write only here. Closing twice does nothing.
  int Close();

 private:
  OsHandle handle_;
};

}  // namespace vorl
