// Marking the name of a file that failed a trailer check, and forming the
// names that carry a mark.
#pragma once

namespace vorl {

// Appends `mark` to decodeState.baseName, so that directory + baseName + mark +
// extension keeps at most 259 characters: what is too long is cut from the end
// of baseName first, then from the end of extension, and only then from the end
// of the mark. Sets baseName, may shorten extension; reads directory.
void MarkBaseName(const char* mark);

// Forms directory + baseName + mark + extension of decodeState in `path`, a
// buffer of kPathCapacity bytes, cut to 259 characters as MarkBaseName cuts
// it. Changes no field of decodeState.
void FormMarkedPath(const char* mark, char* path);

}  // namespace vorl
