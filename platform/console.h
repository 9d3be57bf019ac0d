// Standard output and standard error of the program.
#pragma once

namespace vorl {

// Prints to standard output like printf. Every message of the program goes
// through here, so users and their scripts see exactly these bytes.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);

// Writes everything printed so far to standard output.
void FlushOutput();

}  // namespace vorl
