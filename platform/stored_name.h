// How a file name that a block announces becomes the name of the stored file.
#pragma once

#include <cstddef>

namespace vorl {

// Writes into `stored` (a buffer of `capacity` bytes, terminating zero
// included, capacity at least 1) the name under which this system can keep a
// file announced as `announced` (a file name without its directory part),
// cut to capacity - 1 bytes. Returns the length of the whole stored name:
// strlen(announced), or one more where the system needs a prefix.
// POSIX keeps every name as announced. Windows stores each character that a
// name may not hold (<>:"|?* and the controls 1-31), and each blank or dot at
// the end, as "_", and puts "_" before a name that it would open as a device
// (CON, NUL.txt, com1.log ...).
[[nodiscard]] std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity);

}  // namespace vorl
