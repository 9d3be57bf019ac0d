#include "platform/terminal.h"

namespace vorl {

// Writes nothing but through WriteToErrorTerminal and takes no memory, so
// that a signal handler may call it.
void EraseErrorLine(std::size_t columns) {
  static constexpr char kBlanks[] =
      "                                                                ";
  if (columns == 0) return;
  WriteToErrorTerminal("\r", 1);
  for (std::size_t left = columns; left > 0;) {
    const std::size_t taken = left < sizeof kBlanks - 1 ? left : sizeof kBlanks - 1;
    WriteToErrorTerminal(kBlanks, taken);
    left -= taken;
  }
  WriteToErrorTerminal("\r", 1);
}

}  // namespace vorl
