// A library that tests load into the vorl binary with LD_PRELOAD, so that one
// chosen file operation of a run fails as it would on a full or failing disk.
// It stands in front of the C library for every call through which the program
// touches files, counts those calls in the order they are made, and makes the
// Nth one fail with a chosen errno. Nothing of this is in the program itself:
// the binary has no switch for it and reads no environment variable.
//
// Set by the test, read once at the first counted call:
//   VORL_FAULT_LOG    a file that receives one line per counted call,
//                     "NUMBER OPERATION [w:]TARGET[ -> SECOND][ FAILED][ OFF-THREAD]"
//                     (w: a descriptor that was written to); without it
//                     nothing is logged
//   VORL_FAULT_AT     the 1-based number of the call that fails; 0 or unset
//                     fails none, so a run can be counted first
//   VORL_FAULT_ERRNO  the errno it fails with (default EIO)
//   VORL_FAULT_REFUSE every call of the named operations fails, each with its
//                     own errno, as on a file system that lacks them:
//                     "OPERATION=ERRNO" items separated by commas, OPERATION
//                     as the log names it ("rename-noreplace=22,link=5")
//
// Calls on descriptors 0 to 2 are neither counted nor failed: they are the
// console, not files of the run. A failed call does nothing, as a call refused
// by the system does, except close(): Linux releases the descriptor whatever
// close() reports, so the descriptor is closed and the failure reported after.
//
// Calls that the C library makes inside itself (fopen's open, opendir's openat)
// do not pass through here, so each entry point that the program may call is
// caught by its own name, with the fortified (__open_2, __read_chk) and 64-bit
// names (open64, fstat64...) that headers may turn a call into.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTrackedDescriptors = 1024;
constexpr std::size_t kPathBytes = 300;

struct Descriptor {
  char path[kPathBytes];
  bool written;  // a write reached it since it was opened
};

Descriptor descriptors[kTrackedDescriptors];

std::atomic<long> operationCount{0};
std::atomic<bool> configured{false};
long faultAt = 0;
int faultErrno = EIO;

// The operations of VORL_FAULT_REFUSE.
struct Refusal {
  char operation[32];
  int error;
};
constexpr int kMaxRefusals = 8;
Refusal refusals[kMaxRefusals];
int refusalCount = 0;
// The errno of the call that Count just told to fail, on the thread that made it.
thread_local int pendingErrno = EIO;
int logDescriptor = -1;
pid_t mainThread = 0;

// The real call behind the name: the next definition in the search order
// (the C library, or a sanitizer's interceptor in front of it).
template <typename Function>
Function Real(Function& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return slot;
}

// Raw system calls for the log, so that logging is never counted itself.
void RawWrite(const char* text, std::size_t length) {
  while (length > 0 && logDescriptor >= 0) {
    const long written = syscall(SYS_write, logDescriptor, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void Configure() {
  if (configured.exchange(true)) return;
  mainThread = static_cast<pid_t>(syscall(SYS_gettid));
  if (const char* at = std::getenv("VORL_FAULT_AT")) faultAt = std::strtol(at, nullptr, 10);
  if (const char* code = std::getenv("VORL_FAULT_ERRNO")) {
    faultErrno = static_cast<int>(std::strtol(code, nullptr, 10));
  }
  if (const char* refuse = std::getenv("VORL_FAULT_REFUSE")) {
    while (*refuse != '\0' && refusalCount < kMaxRefusals) {
      const char* equals = std::strchr(refuse, '=');
      if (equals == nullptr) break;
      Refusal& refusal = refusals[refusalCount++];
      const auto length = std::min<std::size_t>(static_cast<std::size_t>(equals - refuse),
                                                sizeof refusal.operation - 1);
      std::memcpy(refusal.operation, refuse, length);
      refusal.operation[length] = '\0';
      char* end = nullptr;
      refusal.error = static_cast<int>(std::strtol(equals + 1, &end, 10));
      refuse = *end == ',' ? end + 1 : end;
    }
  }
  if (const char* log = std::getenv("VORL_FAULT_LOG")) {
    logDescriptor = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  }
}

void CopyPath(char* to, const char* from) {
  std::snprintf(to, kPathBytes, "%s", from != nullptr ? from : "?");
}

const char* PathOf(int descriptor) {
  if (descriptor < 0 || descriptor >= kTrackedDescriptors) return "?";
  return descriptors[descriptor].path[0] != '\0' ? descriptors[descriptor].path : "?";
}

// Counts one call and tells whether it is the one to fail. `target` names
// what it works on; `extra` is "w" for a descriptor that was written to.
bool Count(const char* operation, const char* target, const char* second = nullptr,
           const char* extra = "") {
  Configure();
  const long number = ++operationCount;
  bool fail = number == faultAt;
  pendingErrno = faultErrno;
  for (int i = 0; i < refusalCount && i < kMaxRefusals; ++i) {
    if (std::strcmp(refusals[i].operation, operation) == 0) {
      fail = true;
      pendingErrno = refusals[i].error;
    }
  }
  const bool offThread = static_cast<pid_t>(syscall(SYS_gettid)) != mainThread;
  char line[3 * kPathBytes];
  const int length = std::snprintf(line, sizeof line, "%ld %s %s%s%s%s%s%s\n", number, operation,
                                   extra, target != nullptr ? target : "?",
                                   second != nullptr ? " -> " : "", second != nullptr ? second : "",
                                   fail ? " FAILED" : "", offThread ? " OFF-THREAD" : "");
  if (length > 0) RawWrite(line, std::min<std::size_t>(sizeof line - 1, std::size_t(length)));
  return fail;
}

bool CountDescriptor(const char* operation, int descriptor) {
  const bool written =
      descriptor >= 0 && descriptor < kTrackedDescriptors && descriptors[descriptor].written;
  return Count(operation, PathOf(descriptor), nullptr, written ? "w:" : "");
}

int Refuse() {
  errno = pendingErrno;
  return -1;
}

// Remembers which path a new descriptor belongs to, so that the log can name
// it; an O_TMPFILE file is named by its directory.
int Opened(int descriptor, const char* path, int flags) {
  if (descriptor > 2 && descriptor < kTrackedDescriptors) {
    Descriptor& entry = descriptors[descriptor];
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      std::snprintf(entry.path, kPathBytes, "%s(unnamed)", path);
    } else {
      CopyPath(entry.path, path);
    }
    entry.written = false;
  }
  return descriptor;
}

void Renamed(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return;
  for (Descriptor& entry : descriptors) {
    if (std::strcmp(entry.path, from) == 0) CopyPath(entry.path, to);
  }
}

void MarkWritten(int descriptor) {
  if (descriptor > 2 && descriptor < kTrackedDescriptors) descriptors[descriptor].written = true;
}

bool NeedsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

const char* OpenName(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE) return "open-unnamed";
  if ((flags & O_CREAT) != 0) return "open-create";
  return (flags & O_ACCMODE) == O_RDONLY ? "open-read" : "open-update";
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

int OpenCommon(OpenFunction& slot, const char* name, const char* path, int flags, mode_t mode) {
  if (Count(OpenName(flags), path)) return Refuse();
  return Opened(Real(slot, name)(path, flags, mode), path, flags);
}

int OpenAtCommon(OpenAtFunction& slot, const char* name, int directory, const char* path, int flags,
                 mode_t mode) {
  if (Count(OpenName(flags), path)) return Refuse();
  return Opened(Real(slot, name)(directory, path, flags, mode), path, flags);
}

OpenFunction realOpen, realOpen64;
OpenAtFunction realOpenAt, realOpenAt64;

}  // namespace

extern "C" {

#define VORL_MODE_ARGUMENT(flags)           \
  mode_t mode = 0;                          \
  if (NeedsMode(flags)) {                   \
    va_list arguments;                      \
    va_start(arguments, flags);             \
    mode = va_arg(arguments, unsigned int); \
    va_end(arguments);                      \
  }

int open(const char* path, int flags, ...) {
  VORL_MODE_ARGUMENT(flags)
  return OpenCommon(realOpen, "open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  VORL_MODE_ARGUMENT(flags)
  return OpenCommon(realOpen64, "open64", path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  VORL_MODE_ARGUMENT(flags)
  return OpenAtCommon(realOpenAt, "openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  VORL_MODE_ARGUMENT(flags)
  return OpenAtCommon(realOpenAt64, "openat64", directory, path, flags, mode);
}

// The fortified forms, for calls without a mode (no O_CREAT).
int __open_2(const char* path, int flags) { return OpenCommon(realOpen, "open", path, flags, 0); }
int __open64_2(const char* path, int flags) {
  return OpenCommon(realOpen64, "open64", path, flags, 0);
}
int __openat_2(int directory, const char* path, int flags) {
  return OpenAtCommon(realOpenAt, "openat", directory, path, flags, 0);
}
int __openat64_2(int directory, const char* path, int flags) {
  return OpenAtCommon(realOpenAt64, "openat64", directory, path, flags, 0);
}

int creat(const char* path, mode_t mode) {
  return OpenCommon(realOpen, "open", path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
  return OpenCommon(realOpen64, "open64", path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

#define VORL_DESCRIPTOR_CALL(result, name, counted, descriptor, parameters, arguments) \
  result name parameters {                                                             \
    static result(*real) parameters = nullptr;                                         \
    if ((descriptor) > 2 && CountDescriptor(counted, descriptor)) return Refuse();     \
    return Real(real, #name) arguments;                                                \
  }

#define VORL_WRITE_CALL(result, name, counted, descriptor, parameters, arguments)  \
  result name parameters {                                                         \
    static result(*real) parameters = nullptr;                                     \
    if ((descriptor) > 2 && CountDescriptor(counted, descriptor)) return Refuse(); \
    MarkWritten(descriptor);                                                       \
    return Real(real, #name) arguments;                                            \
  }

VORL_DESCRIPTOR_CALL(ssize_t, read, "read", fd, (int fd, void* data, size_t size), (fd, data, size))
VORL_DESCRIPTOR_CALL(ssize_t, __read_chk, "read", fd,
                     (int fd, void* data, size_t size, size_t room), (fd, data, size, room))
VORL_DESCRIPTOR_CALL(ssize_t, pread, "pread", fd, (int fd, void* data, size_t size, off_t at),
                     (fd, data, size, at))
VORL_DESCRIPTOR_CALL(ssize_t, pread64, "pread", fd, (int fd, void* data, size_t size, off_t at),
                     (fd, data, size, at))
VORL_WRITE_CALL(ssize_t, write, "write", fd, (int fd, const void* data, size_t size),
                (fd, data, size))
VORL_WRITE_CALL(ssize_t, pwrite, "pwrite", fd, (int fd, const void* data, size_t size, off_t at),
                (fd, data, size, at))
VORL_WRITE_CALL(ssize_t, pwrite64, "pwrite", fd, (int fd, const void* data, size_t size, off_t at),
                (fd, data, size, at))
VORL_DESCRIPTOR_CALL(off_t, lseek, "lseek", fd, (int fd, off_t offset, int whence),
                     (fd, offset, whence))
VORL_DESCRIPTOR_CALL(off_t, lseek64, "lseek", fd, (int fd, off_t offset, int whence),
                     (fd, offset, whence))
VORL_DESCRIPTOR_CALL(int, fstat, "fstat", fd, (int fd, struct stat* status), (fd, status))
VORL_DESCRIPTOR_CALL(int, fstat64, "fstat", fd, (int fd, struct stat64* status), (fd, status))
VORL_DESCRIPTOR_CALL(int, fstatvfs, "fstatvfs", fd, (int fd, struct statvfs* status), (fd, status))
VORL_DESCRIPTOR_CALL(int, fstatvfs64, "fstatvfs", fd, (int fd, struct statvfs64* status),
                     (fd, status))
// The function shares its name with fcntl.h's struct flock, which it does
// not hide in any way that matters here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
VORL_DESCRIPTOR_CALL(int, flock, "flock", fd, (int fd, int operation), (fd, operation))
#pragma GCC diagnostic pop
VORL_WRITE_CALL(int, ftruncate, "ftruncate", fd, (int fd, off_t length), (fd, length))
VORL_WRITE_CALL(int, ftruncate64, "ftruncate", fd, (int fd, off_t length), (fd, length))
VORL_WRITE_CALL(int, fallocate, "fallocate", fd, (int fd, int mode, off_t at, off_t length),
                (fd, mode, at, length))
VORL_WRITE_CALL(int, fallocate64, "fallocate", fd, (int fd, int mode, off_t at, off_t length),
                (fd, mode, at, length))
VORL_WRITE_CALL(int, posix_fallocate, "fallocate", fd, (int fd, off_t at, off_t length),
                (fd, at, length))
VORL_WRITE_CALL(int, posix_fallocate64, "fallocate", fd, (int fd, off_t at, off_t length),
                (fd, at, length))
VORL_DESCRIPTOR_CALL(int, fsync, "fsync", fd, (int fd), (fd))
VORL_DESCRIPTOR_CALL(int, fdatasync, "fdatasync", fd, (int fd), (fd))

// fcntl takes one argument of the command's own type; every command the
// program may use passes an int or a pointer, both fit a long.
#define VORL_FCNTL_CALL(name)                                    \
  int name(int fd, int command, ...) {                           \
    static int (*real)(int, int, ...) = nullptr;                 \
    va_list arguments;                                           \
    va_start(arguments, command);                                \
    const long argument = va_arg(arguments, long);               \
    va_end(arguments);                                           \
    if (fd > 2 && CountDescriptor("fcntl", fd)) return Refuse(); \
    return Real(real, #name)(fd, command, argument);             \
  }
VORL_FCNTL_CALL(fcntl)
VORL_FCNTL_CALL(fcntl64)

int close(int fd) {
  static int (*real)(int) = nullptr;
  if (fd <= 2) return Real(real, "close")(fd);
  const bool fail = CountDescriptor("close", fd);
  if (fd < kTrackedDescriptors) descriptors[fd] = Descriptor{};
  const int result = Real(real, "close")(fd);
  return fail ? Refuse() : result;
}

#define VORL_PATH_CALL(result, name, counted, path, parameters, arguments) \
  result name parameters {                                                 \
    static result(*real) parameters = nullptr;                             \
    if (Count(counted, path)) return Refuse();                             \
    return Real(real, #name) arguments;                                    \
  }

#define VORL_TWO_PATH_CALL(result, name, counted, from, to, parameters, arguments) \
  result name parameters {                                                         \
    static result(*real) parameters = nullptr;                                     \
    if (Count(counted, from, to)) return Refuse();                                 \
    return Real(real, #name) arguments;                                            \
  }

VORL_PATH_CALL(int, stat, "stat", path, (const char* path, struct stat* status), (path, status))
VORL_PATH_CALL(int, stat64, "stat", path, (const char* path, struct stat64* status), (path, status))
VORL_PATH_CALL(int, lstat, "lstat", path, (const char* path, struct stat* status), (path, status))
VORL_PATH_CALL(int, lstat64, "lstat", path, (const char* path, struct stat64* status),
               (path, status))
VORL_PATH_CALL(int, fstatat, "fstatat", path,
               (int directory, const char* path, struct stat* status, int flags),
               (directory, path, status, flags))
VORL_PATH_CALL(int, fstatat64, "fstatat", path,
               (int directory, const char* path, struct stat64* status, int flags),
               (directory, path, status, flags))
VORL_PATH_CALL(int, statvfs, "statvfs", path, (const char* path, struct statvfs* status),
               (path, status))
VORL_PATH_CALL(int, statvfs64, "statvfs", path, (const char* path, struct statvfs64* status),
               (path, status))
VORL_PATH_CALL(int, access, "access", path, (const char* path, int mode), (path, mode))
VORL_PATH_CALL(int, faccessat, "access", path,
               (int directory, const char* path, int mode, int flags),
               (directory, path, mode, flags))
VORL_PATH_CALL(int, unlink, "unlink", path, (const char* path), (path))
VORL_PATH_CALL(int, unlinkat, "unlink", path, (int directory, const char* path, int flags),
               (directory, path, flags))
VORL_PATH_CALL(int, remove, "unlink", path, (const char* path), (path))
VORL_PATH_CALL(int, truncate, "truncate", path, (const char* path, off_t length), (path, length))
VORL_PATH_CALL(int, mkdir, "mkdir", path, (const char* path, mode_t mode), (path, mode))
VORL_PATH_CALL(int, rmdir, "rmdir", path, (const char* path), (path))
// A rename also moves the name under which the log shows open descriptors.
#define VORL_RENAME_CALL(name, counted, from, to, parameters, arguments) \
  int name parameters {                                                  \
    static int(*real) parameters = nullptr;                              \
    if (Count(counted, from, to)) return Refuse();                       \
    const int result = Real(real, #name) arguments;                      \
    if (result == 0) Renamed(from, to);                                  \
    return result;                                                       \
  }

VORL_RENAME_CALL(rename, "rename", from, to, (const char* from, const char* to), (from, to))
VORL_RENAME_CALL(renameat, "rename", from, to,
                 (int fromDirectory, const char* from, int toDirectory, const char* to),
                 (fromDirectory, from, toDirectory, to))
VORL_RENAME_CALL(renameat2, "rename-noreplace", from, to,
                 (int fromDirectory, const char* from, int toDirectory, const char* to,
                  unsigned flags),
                 (fromDirectory, from, toDirectory, to, flags))
VORL_TWO_PATH_CALL(int, link, "link", from, to, (const char* from, const char* to), (from, to))
VORL_TWO_PATH_CALL(int, linkat, "link", from, to,
                   (int fromDirectory, const char* from, int toDirectory, const char* to,
                    int flags),
                   (fromDirectory, from, toDirectory, to, flags))

// The directory listing of a pattern run: opening it, and each entry read.
DIR* opendir(const char* path) {
  static DIR* (*real)(const char*) = nullptr;
  if (Count("opendir", path)) {
    errno = pendingErrno;
    return nullptr;
  }
  return Real(real, "opendir")(path);
}

}  // extern "C"

// Each entry read, in either width of the entry type.
template <typename Entry>
Entry* ReadEntry(Entry* (*&real)(DIR*), const char* name, DIR* directory) {
  if (Count("readdir", "(directory)")) {
    errno = pendingErrno;
    return nullptr;
  }
  return Real(real, name)(directory);
}

extern "C" {

struct dirent* readdir(DIR* directory) {
  static struct dirent* (*real)(DIR*) = nullptr;
  return ReadEntry(real, "readdir", directory);
}

struct dirent64* readdir64(DIR* directory) {
  static struct dirent64* (*real)(DIR*) = nullptr;
  return ReadEntry(real, "readdir64", directory);
}

int closedir(DIR* directory) {
  static int (*real)(DIR*) = nullptr;
  const bool fail = Count("closedir", "(directory)");
  const int result = Real(real, "closedir")(directory);
  return fail ? Refuse() : result;
}

}  // extern "C"
