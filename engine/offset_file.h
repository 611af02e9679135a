// Reading and rewriting the offset file, which holds one offset record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/offset_record.h"
#include "platform/platform.h"

namespace skerrow {

// The offset file's first bytes as the run found them, kept to put back if a rewrite is cut short,
// and when they were written: the time of the previous run.
struct StoredRecord {
  RecordBytes bytes{};
  std::size_t length = 0;
  std::int64_t written_ns = 0;
};

// The offset file as one run has it: opened and held against other runs before the log is looked
// at, checked and made ready for its rewrite before anything is printed, then rewritten after the
// copy. The descriptor and the holds go with it.
struct OffsetFile {
  OffsetFile(std::string name, bool update) : path(std::move(name)), for_update(update) {}
  OffsetFile(const OffsetFile&) = delete;
  OffsetFile& operator=(const OffsetFile&) = delete;
  ~OffsetFile();

  std::string path;
  bool for_update;
  int fd = -1;  // the existing file, open for reading (and for update); -1 while there is none
  Hold* directory_hold = nullptr;
  Hold* file_hold = nullptr;
  StoredRecord stored;
  FileStatus status;  // of the offset file read; not ok when there was none
};

// Opens the offset file, never through a symbolic link (ERROR 737, status 65). For an update it
// is held against other runs first: a missing one through the directory that will hold it, and
// then it is looked for again, since a run that held it may have made it. A regular file is
// held, a device never. A hold that another run keeps longer than the bound ends the run with
// ERROR 746 (status 75); an existing file that cannot be opened for update, with ERROR 720
// (status 77). In a test run a file that cannot be opened counts as missing.
void take_offset_file(OffsetFile& file);

// Reads the previous run's record; false when there is none. A regular file that is not exactly
// one record long, or that is the log itself, ends the run with ERROR 737 (status 65). For an
// update the rewrite is made sure of first: the existing file takes its mode (ERROR 725), or a
// missing one can be made (ERROR 720), both with status 77.
bool read_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      OffsetRecord& record);

// Rewrites the offset file in place, never emptying it: the whole record in one write from
// offset 0, then the file is cut to the record's length. A write cut short (by a file size
// limit) puts the previous bytes back, so the file holds the old record or the new one. A missing
// offset file appears with its whole record or not at all, and only where nothing was: a name
// taken meanwhile is left alone (ERROR 737, status 65). Other failures end the run with ERROR 735
// (status 74).
void write_offset_file(OffsetFile& file, const OffsetRecord& record);

}  // namespace skerrow
