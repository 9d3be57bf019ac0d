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

// A small model of a terminal in UTF-8 (as xterm and VTE behave), enough to
// see what bytes do to a person's screen: characters fill cells (East Asian
// wide ones two), a character that does not fit on the row wraps to the next,
// CR goes to the first column, LF one row down (a new row at the bottom: the
// screen scrolls, and every row is kept), BS one column back, TAB to the next
// multiple of 8. ESC [ and U+009B start a control sequence (CSI): J clears
// (2 and 3 the whole screen, counted in clears()), K clears in the row, H and
// f, A, B, C, D and G move the cursor; others are read and do nothing. ESC ]
// and U+009D start an operating system command (OSC) up to BEL or ST: 0 and 2
// set the title. Other C0 and C1 controls do nothing; a byte of invalid
// UTF-8, or a cut sequence, shows as one U+FFFD.
class TerminalScreen {
 public:
  // `columns` wide (0: rows never wrap) and `rows` high.
  explicit TerminalScreen(int columns = 0, int rows = 24);
  void Feed(std::string_view bytes);
  // The terminal is made `columns` wide: as xterm does, rows keep their
  // first `columns` cells and lose the rest.
  void Resize(int columns);
  // Every row ever shown, joined by "\n", with blanks at the ends of rows left
  // out (a terminal shows them no differently from empty cells).
  [[nodiscard]] std::string Text() const;
  // Rows shown so far, the cursor's included.
  [[nodiscard]] std::size_t RowCount() const { return cells_.size(); }
  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] int clears() const { return clears_; }

 private:
  enum class State { kText, kEscape, kCsi, kOsc, kOscEscape };
  void Character(char32_t code, std::string_view bytes);
  void Control(char32_t code);
  void CsiDone(char final);
  void OscDone();
  void LineFeed();
  std::vector<std::string>& Row();
  int Top() const;

  int columns_;
  int rows_;
  std::vector<std::vector<std::string>> cells_;  // "" follows a wide character
  int row_ = 0;
  int column_ = 0;
  State state_ = State::kText;
  std::string sequence_;  // parameters of a CSI, text of an OSC
  std::string pending_;   // bytes of a UTF-8 sequence not yet complete
  std::string title_;
  int clears_ = 0;
};

// What a terminal without a width shows after `bytes` (TerminalScreen::Text).
std::string ScreenText(std::string_view bytes);

}  // namespace vorl::test
