// Reading and rewriting the offset file, which holds one offset record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/offset_record.h"

namespace skerrow {

// The offset file's first bytes as the run found them, kept to put back if a rewrite is cut short,
// and when they were written: the time of the previous run.
struct StoredRecord {
  RecordBytes bytes{};
  std::size_t length = 0;
  std::int64_t written_ns = 0;
};

// Reads the previous run's record; false when the offset file cannot be opened for reading.
bool read_offset_file(const std::string& path, OffsetRecord& record, StoredRecord& stored);

// Rewrites the offset file in place, never emptying it: the whole record in one write from
// offset 0, then the file is cut to the record's length. A write cut short (by a file size
// limit) puts the previous bytes back, so the file holds the old record or the new one. A missing
// offset file appears with its whole record or not at all, where the system can make it so.
// Failures end the run: ERROR 720 or 725 (status 77) before anything is written, ERROR 735
// (status 74) for the write, the cut or the close.
void write_offset_file(const std::string& path, const OffsetRecord& record, const StoredRecord& previous);

}  // namespace skerrow
