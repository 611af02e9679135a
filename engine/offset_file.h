// Reading and rewriting the offset file, which holds one offset record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/offset_record.h"
#include "platform/platform.h"

namespace skerrow {

// The offset file's first bytes as the run found them, kept to put back if a rewrite is cut short,
// and the file's modification time: when the previous run stopped printing (see
// write_offset_file).
struct StoredRecord {
  RecordBytes bytes{};
  std::size_t length = 0;
  std::int64_t written_ns = 0;
};

// The offset file as one run has it: opened and held against other runs before the log is looked
// at, checked before anything is printed (and, on a first run, made then), and rewritten after the
// copy. The descriptor and the hold go with it.
struct OffsetFile {
  // `changes` false (--status): opened and judged as for `update`, but never held or changed.
  OffsetFile(std::string name, bool update, bool changes = true)
      : path(std::move(name)), for_update(update), may_change(changes) {}
  OffsetFile(const OffsetFile&) = delete;
  OffsetFile& operator=(const OffsetFile&) = delete;
  ~OffsetFile();

  std::string path;
  bool for_update;
  bool may_change;
  int fd = -1;  // the file, open for reading (and for update); -1 while there is none
  Hold* hold = nullptr;
  StoredRecord stored;
  FileStatus status;  // of the offset file read; not ok when there was none
};

// Opens the offset file without waiting for anything (a FIFO's other end), never through a
// symbolic link, and takes only a regular file or a character device (/dev/null): a link or any
// other kind ends the run with ERROR 737 (status 65). For an update a regular file is then held
// against other runs, a device never. A hold that another run keeps longer than the bound ends
// the run with ERROR 746 (status 75); an existing file that cannot be opened for update, with
// ERROR 720 (status 77). In a test run a file that cannot be opened counts as missing.
void take_offset_file(OffsetFile& file);

// Reads the previous run's record; false when there is none. A regular file that is not exactly
// one record long, or that is the log itself, ends the run with ERROR 737 (status 65). For an
// update the existing file takes its mode first (ERROR 725, status 77).
bool read_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      OffsetRecord& record);

// A first run's offset file, made before anything is printed: it holds `start`, durably, before
// it has its name, and is held from then on. False when another run made it meanwhile: the run
// then starts again and waits for that one. A file that cannot be made at all ends the run with
// ERROR 720 (status 77), one that cannot be written or made durable with ERROR 735 (status 74).
bool make_offset_file(OffsetFile& file, const OffsetRecord& start);

// Where a first run would make the offset file, ends the run as make_offset_file() would when it
// is clear, without making anything, that the file cannot be made there (ERROR 720, status 77).
void check_can_make(const OffsetFile& file);

// Ends the run before anything is printed: another run keeps the offset file (ERROR 746, status 75).
[[noreturn]] void held_by_another(const std::string& path);

// Rewrites the offset file in place, never emptying it: the whole record in one write from
// offset 0, then the file is cut to the record's length, its modification time is set to
// `printed_ns` unless that is 0 (-a takes it for the time of that run: when it stopped printing,
// however long the syncs took; where only the owner may set it, it stays the time of the write),
// and, with `durable`, it is synchronised to the disk with its times. A write cut short
// (by a file size limit) puts the previous bytes back, so the file holds the old record or the
// new one. Failures end the run with ERROR 735 (status 74).
void write_offset_file(OffsetFile& file, const OffsetRecord& record, std::int64_t printed_ns, bool durable);

}  // namespace skerrow
