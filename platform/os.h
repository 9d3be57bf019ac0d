// The calls each system makes for the portable code: platform/posix/ and
// platform/windows/ implement them, and CMake picks one.
#pragma once

#include <cstddef>

namespace vorl {

// Console

// One of the two streams the program writes to.
enum class StandardStream { kOutput, kError };

// How standard output keeps what is printed until it goes out.
enum class OutputBuffering {
  kFull,              // a file: the C library's full buffering, as it is
  kLine,              // a terminal or a pipe: line buffering (setvbuf, _IOLBF)
  kFlushEachMessage,  // a terminal or a pipe, where the C library buffers fully
                      // whatever it is asked: a flush after each message
};

// Opens the null device onto each standard stream that is closed (fcntl F_GETFD, open of
// /dev/null; Windows: _get_osfhandle, freopen of NUL).
void OpenClosedStandardStreams();

// Readies the standard streams for the run and says how standard output must be buffered
// (signal SIGPIPE SIG_IGN, isatty and fstat; Windows: _setmode _O_BINARY, GetFileType).
[[nodiscard]] OutputBuffering ReadyStandardStreams();

// True when `stream` is a terminal (isatty; Windows: GetConsoleMode).
[[nodiscard]] bool StreamIsTerminal(StandardStream stream);

// True when standard output is a pipe or a socket (fstat S_ISFIFO, S_ISSOCK; Windows:
// GetFileType FILE_TYPE_PIPE).
[[nodiscard]] bool OutputIsPipeOrSocket();

// Columns of the terminal on standard error, 0 when it does not tell (ioctl TIOCGWINSZ;
// Windows: GetConsoleScreenBufferInfo).
[[nodiscard]] int ErrorWindowColumns();

// Writes all `length` bytes to standard error, returning 0 or the error number of the
// write that failed (write retried after EINTR and short writes; Windows: WriteFile).
// Async-signal-safe on POSIX.
[[nodiscard]] int WriteAllToError(const char* bytes, std::size_t length);

// Has `erase` called first when a signal ends the process (sigaction of SIGINT, SIGTERM and
// SIGHUP where they take their default action, then raise; Windows: SetConsoleCtrlHandler).
void CallOnInterrupt(void (*erase)());

}  // namespace vorl
