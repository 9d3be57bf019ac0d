// Running the built vorl with its standard streams where a test wants them:
// on a pipe that the test reads at its own pace, on a pseudo-terminal, or on a
// file; and what a terminal shows of the bytes written to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorl::test {

// A pseudo-terminal (posix_openpt) in raw mode, so that the bytes written to
// it arrive unchanged (no LF to CR LF), `columns` wide and 24 rows high.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int columns = 80);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] bool ok() const { return master_ >= 0 && terminal_ >= 0; }
  // The side the test reads.
  [[nodiscard]] int master() const { return master_; }
  // The terminal itself, for the child's standard streams.
  [[nodiscard]] int terminal() const { return terminal_; }
  // Closes the test's copy of the terminal side, so that the master reports
  // its end once the child has gone.
  void CloseTerminal();

 private:
  int master_ = -1;
  int terminal_ = -1;
};

// One started vorl.
class VorlProcess {
 public:
  // Starts vorl with `arguments` (argv[1] on) in the working directory
  // `directory`, standard input from /dev/null and standard output and
  // standard error on the test's descriptors `out` and `err`, which the test
  // keeps (and should close its copies of once the child has them).
  VorlProcess(const std::vector<std::string>& arguments, const std::string& directory, int out,
              int err);
  // The same, the child running as `user` in `group` (with no other groups),
  // as a test that runs as root starts a run as someone else.
  VorlProcess(const std::vector<std::string>& arguments, const std::string& directory, int out,
              int err, uid_t user, gid_t group);
  ~VorlProcess();
  VorlProcess(const VorlProcess&) = delete;
  VorlProcess& operator=(const VorlProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // Waits for the child: its exit status, or -1 when a signal ended it.
  int Wait();
  // The signal that ended the child, 0 when it exited; valid after Wait.
  [[nodiscard]] int signal() const { return signal_; }

 private:
  pid_t pid_ = -1;
  int signal_ = 0;
};

// Reads each of `descriptors` until it reports its end (end of file, or EIO
// from a terminal master whose other side has gone), all together, and
// closes them. Returns the bytes of each, in the order given.
std::vector<std::string> ReadToEnd(const std::vector<int>& descriptors);

// Reads from `descriptor` into `text` until `text` holds `wanted` or
// `timeoutMs` milliseconds have passed; true when it holds it.
bool ReadUntil(int descriptor, std::string& text, std::string_view wanted, int timeoutMs);

// What a terminal shows after `bytes`, as rows joined by "\n": CR moves to
// the first column, LF to the start of the next row, every other byte overwrites one cell
// and moves one column on. Blanks at the end of a row are left out, as a
// terminal shows them no differently from empty cells.
std::string ScreenText(std::string_view bytes);

}  // namespace vorl::test
