// Parsing a =ybegin line.
#pragma once

namespace vorl {

// True when `line` begins with exactly "=ybegin ".
[[nodiscard]] bool IsTriggerLine(const char* line);

// Takes name=, size=, line= and part= of the trigger line `line` into
// decodeState (baseName, extension, fileSize, lineLength, partNumber). The keys
// are searched only before name=, whose text runs to the end of the line and
// loses any directory or drive part and becomes the name the system stores
// (FormStoredName). Once the name is taken, `line` is cut where name= begins.
// Reports a missing key or a stored name of more than 259 characters and
// raises errorCount. Returns true when the block can be decoded.
[[nodiscard]] bool ParseTriggerHeader(char* line);

}  // namespace vorl
