#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace vorl {
namespace {

// Standard error of this process goes into a temporary file while one lives;
// Take returns what was written since the last call.
class ErrorCapture {
 public:
  ErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    EXPECT_NE(file_, nullptr);
    EXPECT_GE(saved_, 0);
    if (file_ != nullptr) ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~ErrorCapture() {
    EraseStatusLine();
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    if (file_ != nullptr) std::fclose(file_);
  }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  std::string Take() {
    std::string bytes;
    char buffer[256];
    for (;;) {
      const ssize_t got = ::pread(::fileno(file_), buffer, sizeof buffer, taken_);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      taken_ += got;
    }
    return bytes;
  }

 private:
  std::FILE* file_;
  int saved_;
  off_t taken_ = 0;
};

TEST(Console, TheStatusLineIsDrawnOverItselfAndErasedToItsWidestDrawing) {
  ErrorCapture error;
  DrawStatusLine("abcdef");
  EXPECT_EQ(error.Take(), "\rabcdef");
  // Blanks cover what the longer line left.
  DrawStatusLine("abc");
  EXPECT_EQ(error.Take(), "\rabc   ");
  DrawStatusLine("abcd");
  EXPECT_EQ(error.Take(), "\rabcd  ");
  EraseStatusLine();
  EXPECT_EQ(error.Take(), "\r      \r");
  EraseStatusLine();
  EXPECT_EQ(error.Take(), "");
}

// Standard error that is no terminal tells no width: 80 columns are taken,
// of which the line leaves the last one free.
TEST(Console, TheStatusLineStaysOffTheLastColumn) {
  ErrorCapture error;
  ASSERT_EQ(ErrorTerminalColumns(), 80);
  DrawStatusLine(std::string(100, 'x'));
  EXPECT_EQ(error.Take(), "\r" + std::string(79, 'x'));
  EraseStatusLine();
  EXPECT_EQ(error.Take(), "\r" + std::string(79, ' ') + "\r");
}

TEST(Console, WhateverElseGoesToStandardErrorStartsOnAnEmptyRow) {
  ErrorCapture error;
  DrawStatusLine("1/2 files");
  PrintToError("vorl: %s %d%%\r\n", "waiting", 5);
  EXPECT_EQ(error.Take(), "\r1/2 files\r         \rvorl: waiting 5%\r\n");
  DrawStatusLine("2/2");
  EXPECT_EQ(WriteToError("{\"event\":1}\n"), 0);
  EXPECT_EQ(error.Take(), "\r2/2\r   \r{\"event\":1}\n");
  // With no line drawn, the bytes go out alone.
  ShowEndNotice(NoticeKind::kError, "Tamsel", "Decoder terminated. \r\n\r\n Errors found !");
  EXPECT_EQ(error.Take(), "Tamsel: Decoder terminated. \r\n\r\n Errors found !\r\n");
}

TEST(Console, AFailedWriteToStandardErrorGivesItsErrorNumber) {
  ErrorCapture error;
  const int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  ASSERT_EQ(::dup2(readOnly, STDERR_FILENO), STDERR_FILENO);
  ::close(readOnly);
  EXPECT_EQ(WriteToError("lost\r\n"), EBADF);
}

}  // namespace
}  // namespace vorl
