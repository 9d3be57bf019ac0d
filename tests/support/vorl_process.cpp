/*
 * Starts the program under test in a child process, collects what it writes and models how a
 * terminal would show it. A caller hands VorlProcess the descriptors for output and error, such as
 * pipes or the terminal side of a PseudoTerminal, and reads the other ends with ReadToEnd or
 * ReadUntil. End of input comes only once every copy of the writing side is closed, so the
 * caller's own copy must go before reading to the end. TerminalScreen then turns the bytes into
 * rows, keeping its parsing state between calls to Feed.
 */
#include "tests/support/vorl_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/support/run_vorl.h"

namespace vorl::test {
namespace {

// The child may only make async-signal-safe calls between fork and exec.
[[noreturn]] void FailChild(int err, const char* what) {
  (void)!write(err, what, std::strlen(what));
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit would
  // run and flush a second time.
  _exit(127);
}

}  // namespace

// Opens both sides of a pseudo-terminal and prepares the terminal side for exact reading. A
// failure is reported to the test and ends the setup early; the destructor still closes what was
// opened.
PseudoTerminal::PseudoTerminal(int columns) {
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test, and O_CLOEXEC
  // closes this side in a started program.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "posix_openpt failed: " << std::strerror(errno);
    return;
  }
  const char* name = ptsname(master_);
  if (name != nullptr) terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0) {
    ADD_FAILURE() << "cannot open the terminal side: " << std::strerror(errno);
    return;
  }
  termios modes{};
  if (tcgetattr(terminal_, &modes) == 0) {
    // Raw mode turns output processing off, so a line feed reaches the reader as written and not
    // as CR LF.
    cfmakeraw(&modes);
    tcsetattr(terminal_, TCSANOW, &modes);
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  // A program that asks its terminal for the width gets `columns`.
  ioctl(master_, TIOCSWINSZ, &size);
}

PseudoTerminal::~PseudoTerminal() {
  CloseTerminal();
  if (master_ >= 0) close(master_);
}

// May be called more than once: the -1 keeps a later call from closing a number that has since
// been given to another file.
void PseudoTerminal::CloseTerminal() {
  if (terminal_ >= 0) close(terminal_);
  terminal_ = -1;
}

// Passes the current effective ids on, so `switchUser` comes out false and the child makes none of
// the calls that need privileges.
VorlProcess::VorlProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         int out, int err)
    : VorlProcess(arguments, directory, out, err, geteuid(), getegid()) {}

VorlProcess::VorlProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         int out, int err, uid_t user, gid_t group) {
  const bool switchUser = user != geteuid() || group != getegid();
  // Everything the child needs is built before fork, so the child allocates nothing.
  std::vector<std::string> argvStrings;
  argvStrings.emplace_back(VorlBinary());
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only after all strings are in place, since growing the vector would
  // move short strings and leave the pointers dangling.
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const char* binary = VorlBinary();
  const char* where = directory.c_str();

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    const int nullInput = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not carry close-on-exec, so a descriptor opened with O_CLOEXEC
    // still reaches the program as a standard stream. Until this succeeds, messages go to `err`
    // itself.
    if (nullInput < 0 || dup2(nullInput, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0) {
      FailChild(err, "VorlProcess: cannot set up the standard streams\n");
    }
    // The groups change before the user, because a process that has given up root may no longer
    // change them.
    if (switchUser && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)) {
      FailChild(STDERR_FILENO, "VorlProcess: cannot change the user\n");
    }
    // Comes after the change of user, so access to the directory is checked with that user's
    // rights.
    if (chdir(where) != 0) FailChild(STDERR_FILENO, "VorlProcess: chdir failed\n");
    execv(binary, argv.data());
    FailChild(STDERR_FILENO, "VorlProcess: exec failed\n");
  }
}

// Waits for a child not yet collected, so none is left as a zombie. This blocks for as long as the
// child runs.
VorlProcess::~VorlProcess() {
  if (pid_ > 0) Wait();
}

// Returns the exit status, or -1 when a signal ended the child, waitpid failed or there is no
// child left to wait for. After a signal, `signal_` holds its number.
int VorlProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
      pid_ = -1;
      return -1;
    }
  }
  // The child is collected and its id may be reused, so neither the destructor nor a second call
  // may wait for it.
  pid_ = -1;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads all descriptors side by side, since a child blocked on one full pipe would never finish
// the other if they were read in turn. Takes over the descriptors and closes them; the texts come
// back in the same order.
std::vector<std::string> ReadToEnd(const std::vector<int>& descriptors) {
  std::vector<std::string> texts(descriptors.size());
  std::vector<pollfd> watched;
  for (const int descriptor : descriptors) watched.push_back({descriptor, POLLIN, 0});
  std::size_t open = watched.size();
  char buffer[65536];
  while (open > 0) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed: " << std::strerror(errno);
      break;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i].append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // Any error but EINTR counts as the end too: on Linux the master of a pseudo-terminal
        // reports EIO once its terminal side is closed.
        close(watched[i].fd);
        watched[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
  // Finds open descriptors only when poll failed and the loop stopped early.
  for (const pollfd& entry : watched) {
    if (entry.fd >= 0) close(entry.fd);
  }
  return texts;
}

// Appends to `text` until it contains `wanted`, and returns at once if it already does. False
// means timeout, end of input or an error; what was read stays in `text`, and the descriptor stays
// open.
bool ReadUntil(int descriptor, std::string& text, std::string_view wanted, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One fixed end time, so output that trickles in or repeated signals do not stretch the wait.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  // Searches the whole text, so a match split over two reads is found.
  while (text.find(wanted) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched = {descriptor, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

namespace {

// East Asian wide characters as the model shows them, by whole blocks: the
// common scripts (Hangul Jamo, CJK, Hangul, fullwidth forms) and emoji.
int ModelWidth(char32_t code) {
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
                    (code >= 0x1F300 && code <= 0x1F64F) || (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Bytes a UTF-8 sequence takes after its lead byte, or -1 for no lead byte.
int Following(unsigned char lead) {
  // 0xC0, 0xC1 and bytes above 0xF4 never start valid UTF-8, and 0x80 to 0xBF only continue a
  // sequence.
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

}  // namespace

TerminalScreen::TerminalScreen(int columns, int rows) : columns_(columns), rows_(rows), cells_(1) {}

// Index of the first visible row: with 30 rows kept and 24 shown it is 6. Rows above it have
// scrolled off but stay in `cells_`.
int TerminalScreen::Top() const { return std::max(0, static_cast<int>(cells_.size()) - rows_); }

std::vector<std::string>& TerminalScreen::Row() {
  while (static_cast<int>(cells_.size()) <= row_) cells_.emplace_back();
  return cells_[static_cast<std::size_t>(row_)];
}

// Leaves the column alone, so only a carriage return goes back to the left edge.
void TerminalScreen::LineFeed() {
  ++row_;
  Row();
}

// Each column is one string. A wide character puts its bytes in the first of its two cells and an
// empty string in the second, which is how its right half is recognised later.
void TerminalScreen::Character(char32_t code, std::string_view bytes) {
  const int width = ModelWidth(code);
  // The cursor may stand just past the last column: the next character wraps.
  if (columns_ > 0 && column_ + width > columns_) {
    LineFeed();
    column_ = 0;
  }
  std::vector<std::string>& row = Row();
  const auto at = static_cast<std::size_t>(column_);
  if (row.size() < at + static_cast<std::size_t>(width)) row.resize(at + width, " ");
  // A wide character cut in half leaves a blank.
  if (row[at].empty() && at > 0) row[at - 1].assign(1, ' ');
  // Overwriting the left half of a wide character turns its orphaned right half into a blank.
  if (at + width < row.size() && row[at + width].empty()) row[at + width].assign(1, ' ');
  row[at] = std::string(bytes);
  if (width == 2) row[at + 1].clear();
  column_ += width;
}

void TerminalScreen::Control(char32_t code) {
  switch (code) {
    case '\r':
      column_ = 0;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      // After a character in the last column the cursor stands one past it. It counts as being in
      // that column: with ten columns, 10 becomes 9 and the backspace moves to 8.
      if (columns_ > 0) column_ = std::min(column_, columns_ - 1);
      if (column_ > 0) --column_;
      break;
    case '\t':
      // Goes to the next multiple of 8, from 3 to 8 and from 8 to 16, and writes no cells.
      column_ = (column_ / 8 + 1) * 8;
      if (columns_ > 0) column_ = std::min(column_, columns_ - 1);
      break;
    case 0x1B:
      state_ = State::kEscape;
      break;
    // The single-code form of ESC [, as 0x9D below is of ESC ].
    case 0x9B:
      state_ = State::kCsi;
      sequence_.clear();
      break;
    case 0x9D:
      state_ = State::kOsc;
      sequence_.clear();
      break;
    default:
      break;  // BEL and the other controls show nothing
  }
}

// Carries out a finished CSI sequence. Parameters are split at ";" and a missing one reads as 0,
// so "5;3" gives 5 and 3 and an empty sequence gives a single 0.
void TerminalScreen::CsiDone(char final) {
  std::vector<int> numbers(1, 0);
  bool given = false;
  for (const char c : sequence_) {
    if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
      given = true;
    } else if (c == ';') {
      numbers.push_back(0);
    }
  }
  const int first = numbers[0];
  const int count = given && first > 0 ? first : 1;
  switch (final) {
    case 'J':
      if (first == 2 || first == 3) {
        ++clears_;
        // Clears only the visible rows and leaves the cursor where it is, so text written next
        // keeps its column.
        for (std::size_t i = static_cast<std::size_t>(Top()); i < cells_.size(); ++i) {
          cells_[i].clear();
        }
      } else if (first == 0) {
        // The minimum keeps resize from lengthening a row that ends before the cursor.
        Row().resize(std::min(Row().size(), static_cast<std::size_t>(column_)));
        for (std::size_t i = static_cast<std::size_t>(row_) + 1; i < cells_.size(); ++i) {
          cells_[i].clear();
        }
      }
      break;
    case 'K':
      if (first == 0) Row().resize(std::min(Row().size(), static_cast<std::size_t>(column_)));
      if (first == 2) Row().clear();
      break;
    case 'H':
    case 'f':
      // Positions count from 1 at the top visible row, and 0 means 1: "5;3" goes to row Top() + 4,
      // column 2.
      row_ = Top() + std::max(first, 1) - 1;
      column_ = (numbers.size() > 1 ? std::max(numbers[1], 1) : 1) - 1;
      Row();
      break;
    case 'A':
      row_ = std::max(Top(), row_ - count);
      break;
    case 'B':
      row_ += count;
      Row();
      break;
    case 'C':
      column_ += count;
      if (columns_ > 0) column_ = std::min(column_, columns_ - 1);
      break;
    case 'D':
      column_ = std::max(0, std::min(column_, columns_ > 0 ? columns_ - 1 : column_) - count);
      break;
    case 'G':
      column_ = count - 1;
      break;
    default:
      break;
  }
}

// Only commands 0 and 2 set the title. The text runs from the first semicolon on, so "0;a;b" gives
// "a;b".
void TerminalScreen::OscDone() {
  const std::size_t semicolon = sequence_.find(';');
  if (semicolon == std::string::npos) return;
  const std::string command = sequence_.substr(0, semicolon);
  if (command == "0" || command == "2") title_ = sequence_.substr(semicolon + 1);
}

// Bytes may arrive cut anywhere: `pending_` holds an unfinished UTF-8 sequence, `state_` and
// `sequence_` an unfinished control sequence, and the next call goes on from there.
void TerminalScreen::Feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // Assemble UTF-8 first: C1 controls come as two bytes.
    char32_t code = value;
    std::string_view whole(&byte, 1);
    std::string assembled;
    if (!pending_.empty()) {
      if ((value & 0xC0) == 0x80) {
        pending_ += byte;
        const auto lead = static_cast<unsigned char>(pending_[0]);
        if (static_cast<int>(pending_.size()) <= Following(lead)) continue;
        assembled.swap(pending_);
        // The shift leaves just the payload bits of the lead byte. For E4 B8 80 the mask is 0x0F,
        // giving 4, then 0x138, then 0x4E00.
        code = lead & (0x3F >> Following(lead));
        for (std::size_t i = 1; i < assembled.size(); ++i) {
          code = (code << 6) | (static_cast<unsigned char>(assembled[i]) & 0x3F);
        }
        whole = assembled;
      } else {
        // The cut sequence shows as one replacement character, and the current byte is then
        // handled on its own.
        pending_.clear();
        if (state_ == State::kText) Character(0xFFFD, "\xEF\xBF\xBD");
      }
    }
    if (assembled.empty() && value >= 0x80) {
      if (Following(value) > 0) {
        pending_ = std::string(1, byte);
        continue;
      }
      // A stray byte is not a control: 0x9B alone shows as U+FFFD, and only C2 9B starts a CSI
      // sequence.
      code = 0xFFFD;
      whole = "\xEF\xBF\xBD";
    }
    switch (state_) {
      case State::kText:
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
          Control(code);
        } else {
          Character(code, whole);
        }
        break;
      case State::kEscape:
        // Any other character after ESC is dropped and ends the sequence.
        state_ = State::kText;
        sequence_.clear();
        if (code == '[') state_ = State::kCsi;
        if (code == ']') state_ = State::kOsc;
        break;
      case State::kCsi:
        if (code >= 0x40 && code <= 0x7E) {
          state_ = State::kText;
          CsiDone(static_cast<char>(code));
        } else if (code == 0x1B) {
          // An ESC inside a CSI sequence abandons it and starts a new one.
          state_ = State::kEscape;
        } else if (code >= 0x20 && code < 0x40) {
          sequence_ += static_cast<char>(code);
        }
        break;
      case State::kOsc:
        if (code == 0x07 || code == 0x9C) {
          state_ = State::kText;
          OscDone();
        } else if (code == 0x1B) {
          state_ = State::kOscEscape;
        } else {
          sequence_.append(whole);
        }
        break;
      case State::kOscEscape:
        // Only a backslash after ESC completes the command; any other character discards it and
        // the title stays as it was.
        state_ = State::kText;
        if (code == '\\') OscDone();
        break;
    }
  }
}

// Cuts rows at the new width without wrapping them again; the cells cut off do not return when the
// screen widens.
void TerminalScreen::Resize(int columns) {
  columns_ = columns;
  for (std::vector<std::string>& row : cells_) {
    const auto width = static_cast<std::size_t>(columns);
    if (row.size() <= width) continue;
    // Half a wide character is none.
    if (width > 0 && row[width].empty()) row[width - 1].assign(1, ' ');
    row.resize(width);
  }
  column_ = std::min(column_, std::max(columns - 1, 0));
}

std::string TerminalScreen::Text() const {
  std::string screen;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    std::string row;
    for (const std::string& cell : cells_[i]) row += cell;
    // A row of blanks alone becomes empty, because npos + 1 is 0.
    row.erase(row.find_last_not_of(' ') + 1);
    screen += row;
    if (i + 1 < cells_.size()) screen += '\n';
  }
  return screen;
}

std::string ScreenText(std::string_view bytes) {
  TerminalScreen screen;
  screen.Feed(bytes);
  return screen.Text();
}

}  // namespace vorl::test
