// A file of the rolled-log directory as a listing found and opened it: what each step of the
// recovery with -a hands to the next (README.md in this folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/copy.h"
#include "engine/offset_record.h"
#include "engine/rolled/compression.h"
#include "engine/rolled/generation.h"
#include "platform/platform.h"

namespace skerrow {

struct RolledFile {
  std::string name;
  FileStatus status;  // as listed
  // The listed file, opened when it was listed, ending at the size it had then; none when it
  // could not be opened.
  std::unique_ptr<Source> source;
  Compression compression;  // from its first bytes
  bool holds_record;  // the moved log itself: the saved device and inode, made before the run
  // The digits a rotation put in its name (rotation_mark), which order two generations whose
  // times are the same; empty for none.
  std::string mark = {};
};

// The previous run's time (the offset file's modification time) as evidence. Without a fraction
// of a second (a file system with whole-second times) the run may have been anywhere in that
// second; later than now (the clock stepped back since) it tells nothing. A time within those
// bounds is neither before nor after it: identity and content decide there.
class RunTime {
 public:
  RunTime(std::int64_t ns);  // NOLINT: a time, as the offset file gives it
  // Known to be later, or earlier, than the previous run; a file's time without a fraction may
  // lie anywhere in its second as well.
  bool before(std::int64_t ns) const;
  bool after(std::int64_t ns) const;
  // Neither: the time places nothing.
  bool within(std::int64_t ns) const { return !before(ns) && !after(ns); }

 private:
  std::int64_t earliest_, latest_;
  bool known_;
};

// When a file was made, or, where the system does not keep that, when it was last written.
std::int64_t made_ns(const FileStatus& st);

// The order of rotation: a generation was last written before the next one was. Of two with the
// same times (a clock that ticks coarser than rotations come), the names tell where they can: a
// count (up to five digits, app.log.3) is higher for the one rotated first, a date or a time
// (app.log-20270105) lower.
bool rotated_before(const FileStatus& a, const FileStatus& b);
bool rotated_before(const RolledFile& a, const RolledFile& b);

// Made and written since the previous run, or not known to be older.
bool new_since(const FileStatus& st, const RunTime& since);

// The opened file as the bytes it holds, read from its start: through its decoder when it is compressed;
// none when it cannot be read here.
std::unique_ptr<Generation> generation_of(RolledFile& f);

// True when the rolled log's bytes before the recorded position are those the record's check
// describes; false for none (a file that cannot be read here).
bool holds_checked_bytes(const OffsetRecord& record, Generation* rolled);

// Why the opened file cannot be read where generation_of() gives none: "xz data, which this build
// does not read"; empty when it could not be opened.
std::string unread_reason(const RolledFile& f);

// The first bytes it holds, as many as a check covers; none when it cannot be read here.
std::string first_bytes(RolledFile& f);

}  // namespace skerrow
