#include "platform/terminal.h"

#include <windows.h>

namespace vorl {
namespace {

const volatile std::sig_atomic_t* erasedColumns = nullptr;

// Runs on a thread of its own when Ctrl+C, Ctrl+Break or the closing of the
// console comes; FALSE hands the event on to the default handler, which ends
// the process.
BOOL WINAPI EraseOnControl(DWORD) {
  const std::sig_atomic_t columns = erasedColumns != nullptr ? *erasedColumns : 0;
  if (columns > 0) EraseErrorLine(static_cast<std::size_t>(columns));
  return FALSE;
}

// A console, as opposed to a file, a pipe or the NUL device.
bool IsConsole(DWORD standardHandle) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

bool ErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool OutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

bool OutputIsPipe() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE; }

int ErrorTerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO information;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &information)) {
    // Both edges of srWindow, the visible part of the buffer, are inclusive: Left 0 and Right 119
    // give 120 columns.
    const int columns = information.srWindow.Right - information.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void EraseLineOnInterrupt(const volatile std::sig_atomic_t* columns) {
  erasedColumns = columns;
  SetConsoleCtrlHandler(EraseOnControl, TRUE);
}

void WriteToErrorTerminal(const char* bytes, std::size_t length) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (length > 0) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(length < (1u << 20) ? length : (1u << 20));
    if (!WriteFile(error, bytes, count, &written, nullptr) || written == 0) return;
    bytes += written;
    length -= written;
  }
}

}  // namespace vorl
