// A multipart posting lives on disk between runs as two files: the work file,
// which has the posting's full size from the start and receives each part at
// its place, and the part-info file, which lists the ranges still missing (an
// empty one marks the posting as finished). Every step keeps the two
// consistent even when the process is killed at any moment: the part-info
// file only ever lists a range as received once its bytes are in the work
// file, and a work file exists under its name only with its full length.
//
// Runs that write into the same directory share these files and the
// temporary names beside them, so each step on them holds the directory's
// lock. A part takes two such steps, and is read from its source and decoded
// into memory between them, without the lock: a source that stalls (a FIFO
// fed by a download, a hung network mount) keeps no other run waiting. The
// first step makes the checks that decide whether the part is read at all
// (the finished test, the work file's length) and makes a new posting's
// files, so every message comes where it would in one step. The second makes
// the same checks again, on what the names hold by then, and only then writes
// the part, records it and completes the posting. In between, other runs may
// have:
// - recorded other parts: the record is opened again, so their ranges stay;
// - completed the posting: the record is empty, and the part is a duplicate
//   for the finished posting (or completes a completion cut short); the work
//   file may have its final name by now, and is not written to;
// - lost the files (taken away by hand): the posting starts again, as for a
//   first part;
// - started a new posting of the same name and size once the files were
//   gone: the part goes into it, as any part of that name would;
// - left a work file of another length: its size mismatch is reported.
// The work file that the first step opened is not written to in the second,
// as its name may have gone elsewhere; it is closed there, and a failed close
// (a lost write of a new posting's fill) is the part's failure. A run alone
// finds in the second step what it left in the first: it prints and stores
// just what one step would.
#include "scan/multipart_work.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "driver/decode_state.h"
#include "driver/run_events.h"
#include "parts/add_part.h"
#include "parts/part_info_file.h"
#include "platform/console.h"
#include "platform/io_buffer.h"
#include "platform/names.h"
#include "scan/auto_decode.h"
#include "scan/decode_into_work_file.h"
#include "scan/final_rename.h"

namespace vorl {
namespace {

// What CreatePostingFiles came to.
enum class NewPosting {
  kReady,       // `work` is open on the filled work file
  kSkipPart,    // the part cannot be taken: go on with the next line
  kNoWorkFile,  // the work file could not be made: the source file ends
  kFillFailed,  // the work file could not be filled: the source file ends
};

// The AutoDecode result of a new posting whose files are not ready.
int ResultOf(NewPosting outcome) {
  switch (outcome) {
    case NewPosting::kNoWorkFile:
      return kAutoDecodeNoWorkFile;
    case NewPosting::kFillFailed:
      return kAutoDecodeFillFailed;
    case NewPosting::kReady:
    case NewPosting::kSkipPart:
      break;
  }
  return kAutoDecodeDone;
}

// A state of the files that only a process killed between emptying the
// part-info file and the final rename leaves behind: the complete work file
// still under its work name, nothing at all under the target name.
bool CompletionWasInterrupted(const char* workPath) {
  const DecodeState& state = decodeState;
  return RegularFileLength(workPath) == state.fileSize && !NameExists(state.targetPath);
}

void CompleteMultipart(const char* workPath) {
  Print("Complete multipart --> %s\r\n", decodeState.targetPath);
  if (RenameToTarget(workPath)) Print("Decoded multipart --> %s\r\n", decodeState.targetPath);
}

// Writes `size` bytes 0xFF to `work`, in writes as large as an I/O buffer
// (or of 8192 bytes where no memory for one can be had); refuses at once when
// the file system has less room. Returns false when the fill failed.
bool FillWorkFile(File& work, long long size) {
  if (size <= 0) return true;
  const long long available = work.AvailableSpace();
  if (available >= 0 && available < size) return false;
  // The buffer goes back to the pool afterwards, for the files of the part.
  IoBuffer largeFill;
  std::uint8_t smallFill[8192];
  std::uint8_t* fill = smallFill;
  std::size_t fillSize = sizeof smallFill;
  if (largeFill.Acquire()) {
    fill = reinterpret_cast<std::uint8_t*>(largeFill.data());
    fillSize = kIoBufferSize;
  }
  std::memset(fill, 0xFF, fillSize);
  for (long long left = size; left > 0;) {
    const auto chunk = static_cast<std::size_t>(std::min<long long>(left, fillSize));
    if (work.Write(fill, chunk) != 0) return false;
    left -= static_cast<long long>(chunk);
    NoteFilled(size - left, size);
  }
  return work.Flush() == 0;
}

// Creates the part-info file and the filled work file of a new posting and
// leaves `work` open on the work file. The work file is made and filled under
// a ".new" name and only then takes its own, so a fill cut short leaves no
// work file that could never be completed.
NewPosting CreatePostingFiles(const WorkPaths& paths, File& work) {
  DecodeState& state = decodeState;
  if (CreatePartInfoFile(paths.partInfoPath, state.fileSize) != 0) {
    Print("Cannot create part-info-file (%s)\r\n", paths.partInfoPath);
    ++state.errorCount;
    return NewPosting::kSkipPart;
  }

  // Same length as the work path: ".tmp" becomes ".new".
  char newPath[kPathCapacity];
  std::strcpy(newPath, paths.workPath);
  std::memcpy(newPath + std::strlen(newPath) - 4, ".new", 4);

  if (File::CreateReadWrite(newPath, work) != 0) {
    RemoveUnlessDirectory(newPath);
    Print("AutoDecode: Cannot create DesFile (%s)\r\n", paths.workPath);
    ++state.errorCount;
    return NewPosting::kNoWorkFile;
  }
  if (!FillWorkFile(work, state.fileSize)) {
    Print("Could not create the target file (disk full?)\r\n");
    work.Close();
    RemoveUnlessDirectory(newPath);
    ++state.errorCount;
    return NewPosting::kFillFailed;
  }
  if (RenameReplacing(newPath, paths.workPath) != 0) {
    Print("AutoDecode: Cannot create DesFile (%s)\r\n", paths.workPath);
    work.Close();
    RemoveUnlessDirectory(newPath);
    ++state.errorCount;
    return NewPosting::kNoWorkFile;
  }
  return NewPosting::kReady;
}

// The checks before a part is taken, under the lock: the finished test, then
// the work file, made (with a new record) where the posting is new. Returns
// true with `partInfo` (where it opened) and `work` open, ready for the part;
// otherwise the part is not taken, and `result` is what AutoDecode returns.
bool PreparePart(const WorkPaths& paths, File& partInfo, File& work, int& result) {
  DecodeState& state = decodeState;
  result = kAutoDecodeDone;
  // Finished test: an empty part-info file marks a finished posting.
  // The record stays open for AddPart, which reads it later in this step:
  // under the lock, no run of ours replaces it in between.
  int partInfoError = File::OpenRead(paths.partInfoPath, partInfo);
  {
    const long long length = partInfoError == 0 ? partInfo.LengthAtOpen() : -1;
    // A length that cannot be told leaves the record unread, as a failed open does.
    if (partInfoError == 0 && length < 0) partInfoError = EIO;
    if (partInfoError != 0) partInfo.Close();
    if (length == 0) {
      partInfo.Close();
      if (CompletionWasInterrupted(paths.workPath)) {
        CompleteMultipart(paths.workPath);
      } else {
        Print("Part#%3d duplicate for finished %s \r\n", state.partNumber, state.targetPath);
      }
      return false;
    }
  }

  const int openError = File::OpenUpdate(paths.workPath, work);
  // A new posting gets a new record, renamed over the one opened above.
  if (openError != 0) partInfo.Close();
  if (openError == 0) {
    const long long length = work.LengthAtOpen();
    if (length != state.fileSize) {
      work.Close();
      Print("Size mismatch on target multipart file !(act:%lld, new:%lld) (%s)\r\n", length,
            state.fileSize, paths.workPath);
      ++state.errorCount;
      return false;
    }
  } else if (openError != ENOENT) {
    // A work file that is there but will not open is left alone, with its record.
    Print("AutoDecode: Cannot create DesFile (%s)\r\n", paths.workPath);
    ++state.errorCount;
    return false;
  } else if (partInfoError != 0 && partInfoError != ENOENT) {
    // A record that is there but cannot be read may be that of a finished
    // posting: starting it again would need both names, so both stay.
    Print("Cannot create part-info-file (%s)\r\n", paths.partInfoPath);
    ++state.errorCount;
    return false;
  } else if (const NewPosting created = CreatePostingFiles(paths, work);
             created != NewPosting::kReady) {
    result = ResultOf(created);
    return false;
  }
  return true;
}

// Reports a failed close of a work file that may have lost a write.
bool ClosedWorkFile(File& work) {
  // Some file systems report a lost write only when the file is closed.
  if (const int error = work.Close()) {
    Print("Cannot write a part (fwrite failed) [reason:%d]\r\n", error);
    ++decodeState.errorCount;
    return false;
  }
  return true;
}

}  // namespace

int DecodeMultipart(const char* sourcePath, File& source, const WorkPaths& paths) {
  const DecodeState& state = decodeState;
  int result;
  // What the checks say, and a new posting's files, come before the part is
  // read, as the part's own messages do.
  File work;
  {
    const DirectoryLock lock(paths.workPath);
    if (LockTimedOut(lock)) return kAutoDecodeDone;
    File partInfo;
    if (!PreparePart(paths, partInfo, work, result)) return result;
  }

  // The part is read and decoded without the lock: its source may keep it
  // waiting. A part that fails is not recorded: its range stays missing.
  if (!DecodePart(source)) return kAutoDecodeDone;

  const DirectoryLock lock(paths.workPath);
  if (LockTimedOut(lock)) return kAutoDecodeDone;
  // The work file as the checks left it has been written to only by a new
  // posting's fill, whose loss is the loss of the part.
  if (!ClosedWorkFile(work)) return kAutoDecodeDone;
  // Other runs may have gone on with the posting since: the checks are made
  // again, on what the names hold now.
  File partInfo;
  if (!PreparePart(paths, partInfo, work, result)) return result;
  if (!WriteDecodedPartInto(work)) return kAutoDecodeDone;
  if (!ClosedWorkFile(work)) return kAutoDecodeDone;

  const int missing = AddPart(paths.partInfoPath, partInfo, state.partBegin, state.partEnd);
  NotePartRecorded(paths.partInfoPath, missing);
  if (missing == 0) {
    CompleteMultipart(paths.workPath);
  } else if (missing > 0) {
    Print("Part#%3d: %s --> %s\r\n", state.partNumber, sourcePath, state.targetPath);
  } else if (missing == kAddPartAlreadyEmpty) {
    Print("Part#%3d of finished %s \r\n", state.partNumber, state.targetPath);
  }
  return kAutoDecodeDone;
}

}  // namespace vorl
