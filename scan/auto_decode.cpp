#include "scan/auto_decode.h"

#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "driver/run_events.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "scan/decode_into_work_file.h"
#include "scan/final_rename.h"
#include "scan/multipart_work.h"
#include "scan/trigger_header.h"
#include "scan/work_paths.h"

namespace vorl {
namespace {

// Opens the work file of a single part without a name where the file system
// can, so that it is named once, when its outcome is known: the final name,
// or the work name where the data must stay. It takes the place of an old
// work file, as emptying that one would. Anything but a regular file under
// the work name is opened by that name, as ever. The old work file goes only
// once the new one is open: where no file can be made without a name, the
// work file may be another run's, which is writing it under the lock.
bool CreateUnnamedWorkFile(const char* workPath, File& work) {
  const NameKind kind = KindOfName(workPath);
  if (kind == NameKind::kOther) return false;
  if (File::CreateUnnamedBeside(workPath, work) != 0) return false;
  if (kind == NameKind::kRegularFile && RemoveUnlessDirectory(workPath) != 0) {
    work.Close();
    return false;
  }
  return true;
}

// A single part goes through the one work file "decode.tmp", which every
// single part empties, and takes its final name only once it is decoded.
int DecodeSinglePart(const char* sourcePath, File& source, const WorkPaths& paths) {
  DecodeState& state = decodeState;
  File work;
  char storedPath[kPathCapacity];
  if (CreateUnnamedWorkFile(paths.workPath, work)) {
    // What is not stored stays under the work name, as if it had had it all
    // along; where it cannot, it is lost, and that is said.
    const bool decoded = DecodeIntoWorkFile(work, source);
    const bool stored = LinkSinglePart(work, paths.workPath, decoded, storedPath);
    // Some file systems report a lost write only when the file is closed: a
    // file that may lack bytes is no stored file, and keeps the work name.
    if (const int error = work.Close()) {
      if (stored) {
        [[maybe_unused]] const int ignored = RenameReplacing(storedPath, paths.workPath);
      }
      Print("Error in writing decoded file (code=%d)\r\n", error);
      ++state.errorCount;
      return kAutoDecodeDone;
    }
    if (stored) Print("Decoded:  %s --> %s\r\n", sourcePath, storedPath);
    return kAutoDecodeDone;
  }

  // Under its name the work file is shared with every run that writes into
  // the same directory: they wait until this block is stored. It is read
  // from its source under the lock, as the work file is the shared one.
  const DirectoryLock lock(paths.workPath);
  if (LockTimedOut(lock)) return kAutoDecodeDone;
  // Under the lock an old work file is no other run's: it gives way, as on
  // the road above, rather than being emptied, which would refuse one that
  // has a second name (a rename by link and unlink cut short leaves one).
  if (KindOfName(paths.workPath) == NameKind::kRegularFile) {
    [[maybe_unused]] const int ignored = RemoveUnlessDirectory(paths.workPath);
  }
  if (File::CreateReadWrite(paths.workPath, work) != 0) {
    Print("AutoDecode: Cannot create DesFile (%s)\r\n", paths.workPath);
    ++state.errorCount;
    return kAutoDecodeNoWorkFile;
  }
  const bool decoded = DecodeIntoWorkFile(work, source);
  // Some file systems report a lost write only when the file is closed.
  const int closeError = work.Close();
  if (!decoded) return kAutoDecodeDone;
  if (closeError != 0) {
    Print("Error in writing decoded file (code=%d)\r\n", closeError);
    ++state.errorCount;
    return kAutoDecodeDone;
  }
  if (RenameSinglePart(paths.workPath, storedPath)) {
    Print("Decoded:  %s --> %s\r\n", sourcePath, storedPath);
  }
  return kAutoDecodeDone;
}

}  // namespace

namespace {

// Reads the next line of `source` into `line` (kScanLineBound bytes) as
// ReadLine does. Raw article bodies end each article with a line of their
// own: a block cut short there has met its end of input, and the scan goes on
// with the next article.
bool NextLine(char* line, File& source) {
  while (!ReadLine(line, kScanLineBound, source)) {
    if (source.ReadErrno() != 0 || !source.NextArticle()) return false;
  }
  return true;
}

// The scan of one open source, `sourcePath` as messages name it.
int ScanSource(const char* sourcePath, File& source) {
  DecodeState& state = decodeState;
  const WatchedSource watched(source);
  if (state.nntpArticles != 0) source.ReadNntpArticles();
  char line[kScanLineBound];
  while (NextLine(line, source)) {
    if (!IsTriggerLine(line)) continue;
    NoteBlockFound();
    if (state.debugOutput) Print("\r\nTrigger: %s\r\n", line);
    if (!ParseTriggerHeader(line)) continue;
    WorkPaths paths;
    if (!FormWorkPaths(paths)) continue;
    if (state.debugOutput) Print("DesFileName = (%s%s)\r\n", state.baseName, state.extension);
    FormTargetPath();

    NoteBlockDecoding(true);
    const int result = state.partNumber == 0 ? DecodeSinglePart(sourcePath, source, paths)
                                             : DecodeMultipart(sourcePath, source, paths);
    NoteBlockDecoding(false);
    if (result != kAutoDecodeDone) return result;
  }
  // A read that failed ends the file as its end would, but is no success: the
  // rest of the file was never looked at.
  if (const int error = source.ReadErrno()) {
    Print("Cannot read sourcefile (%s) [reason:%d]\r\n", sourcePath, error);
    ++state.errorCount;
    return kAutoDecodeNoSource;
  }
  return kAutoDecodeDone;
}

}  // namespace

int AutoDecode(const char* sourcePath) {
  File source;
  if (const int error = File::OpenSource(sourcePath, source)) {
    Print("Cannot open sourcefile (%s) [reason:%d]\r\n", sourcePath, error);
    ++decodeState.errorCount;
    return kAutoDecodeNoSource;
  }
  return ScanSource(sourcePath, source);
}

int AutoDecodeStandardInput() {
  constexpr const char* kName = "-";
  File source;
  if (const int error = File::OpenStandardInput(source)) {
    Print("Cannot open sourcefile (%s) [reason:%d]\r\n", kName, error);
    ++decodeState.errorCount;
    return kAutoDecodeNoSource;
  }
  return ScanSource(kName, source);
}

}  // namespace vorl
