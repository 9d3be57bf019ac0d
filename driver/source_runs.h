// Handing the sources of a run to AutoDecode.
#pragma once

namespace vorl {

// Decodes every file of `directory` (empty for the current one, else ending
// with a separator) whose name matches `pattern`, in byte order of the names,
// passing over names that hold ".exe"; with the next sources read ahead on
// threads of their own where that pays. Prints "No files found to match (%s)"
// with `shownPattern` when nothing matches. Returns false then, else true.
// Writes nothing into decodeState but what AutoDecode writes; reads
// decodeState.debugOutput.
bool DecodeMatchingFiles(const char* directory, const char* pattern, const char* shownPattern);

// Decodes the sources of the option form in the order given, each file, each
// directory's files (as a pattern "*" there), each pattern in its directory,
// standard input for "-" (its files into the current directory);
// every file the run writes goes into `outputDirectory` where it is not
// null, else beside the source. Sets decodeState.directory for each source.
void DecodeOptionSources(const char* const* sources, int count, const char* outputDirectory);

}  // namespace vorl
