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

// The offset file as one run has it: looked at, held against other runs and made ready for its
// rewrite before anything is printed, then rewritten after the copy. The holds go with it.
struct OffsetFile {
  explicit OffsetFile(std::string name) : path(std::move(name)) {}
  OffsetFile(const OffsetFile&) = delete;
  OffsetFile& operator=(const OffsetFile&) = delete;
  ~OffsetFile();

  std::string path;
  int update_fd = -1;  // open for the rewrite; -1 while the file is still to be made
  Hold* directory_hold = nullptr;
  Hold* file_hold = nullptr;
  StoredRecord stored;
  FileStatus status;  // of the offset file read; not ok when there was none
};

// Reads the previous run's record; false when there is none (the offset file cannot be opened
// for reading). A file longer than one record, or the log itself, ends the run first with ERROR
// 737 (status 65). With `for_update`, the file is held from before its record is read (a missing
// one: the directory that will hold it, then it is looked for again), and the rewrite is made
// sure of: the file opens for update and takes its mode, or a missing one can be made. Failing
// that, the run ends with ERROR 720 or 725 (status 77).
bool open_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      bool for_update, OffsetRecord& record);

// Rewrites the offset file in place, never emptying it: the whole record in one write from
// offset 0, then the file is cut to the record's length. A write cut short (by a file size
// limit) puts the previous bytes back, so the file holds the old record or the new one. A missing
// offset file appears with its whole record or not at all, where the system can make it so.
// Failures end the run: ERROR 720 or 725 (status 77) where the file could not be made ready
// before, ERROR 735 (status 74) for the write, the cut or the close.
void write_offset_file(OffsetFile& file, const OffsetRecord& record);

}  // namespace skerrow
