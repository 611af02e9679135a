// One pass over the rolled-log directory, as each rotation case looks at it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/rolled/rotation.h"

namespace skerrow {

enum class RotationCase { copied, moved };

// True when an entry's name begins with the prefix of rolled logs and is longer than it.
bool named_like_log(const char* name, const std::string& prefix);

// True when a rotation names a generation so (with -a): the prefix followed by a digit, by one of
// '.', '-', '_' and a digit, or, when the prefix is not the log's own name (`prefix_is_log`), by
// nothing. For a log's own name with an extension, as logrotate's `extension .log` names them,
// also its stem followed by one of '.', '-', '_' and a digit, then the extension, at the end or
// before a further suffix: app.1.log, app.2.log.gz, app-20270105.log. Other names that begin with
// the prefix are other files: app.log.offset, app.log.swp.
bool named_like_generation(std::string_view name, std::string_view prefix, bool prefix_is_log);

// The digits that follow the mark of a generation's name (named_like_generation): "3" of
// app.log.3.gz and app.3.log, "20270105" of app.log-20270105; empty for another name.
std::string rotation_mark(std::string_view name, std::string_view prefix, bool prefix_is_log);

// True when oldlog_pat is the log's own name, its last path component.
bool prefix_is_log_name(const RunSettings& s);

// The directory's name, '/' and an entry's name.
std::string joined(const std::string& dir, std::string_view name);

// oldlog_dir, listed once in the system's order for one case. It hands out the entries that the
// case looks at, each with its own status (a link is never followed): in the copied case only
// the names that begin with oldlog_pat and are longer than it, in the moved case every entry;
// never "." and "..", nor a file the run itself uses (the log, the offset file, the file standard
// output goes to). An entry that vanished is passed over; any other failure to take an entry's
// status ends the run with the case's message (ERROR 476 or 557), as does a directory that
// cannot be listed (ERROR 488 or 570). With `generation_names` the copied case hands out every
// name a rotation gives a generation too (named_like_generation).
class RolledDirectory {
 public:
  RolledDirectory(const Rotation& r, RotationCase c, bool generation_names = false);
  ~RolledDirectory();
  RolledDirectory(const RolledDirectory&) = delete;
  RolledDirectory& operator=(const RolledDirectory&) = delete;

  // The next entry's name, with its status in `entry`; nullptr at the end of the listing.
  const char* next(FileStatus& entry);
  // Opens a listed entry for reading, never through a link; -1 on failure.
  int open(const char* name) const { return open_entry(dir_, name); }
  // The status of the entry `name`, never of a link's target.
  FileStatus status_of_entry(const char* name) const { return entry_status(dir_, name); }
  // The log itself, where files have inode numbers, as listed under a generation's name: it was
  // moved after the run opened it. None when not seen so.
  const std::optional<FileStatus>& log_renamed() const { return log_renamed_; }
  // The directory's own status, taken now.
  FileStatus status() const { return directory_status(dir_); }

 private:
  bool is_own_file(const char* name, const FileStatus& entry) const;

  const Rotation& r_;
  RotationCase case_;
  bool generation_names_;
  std::optional<FileStatus> log_renamed_;
  Directory* dir_;
};

// Hands `take` every entry that the directory hands out for the case, with its status.
void scan_rolled_dir(const Rotation& r, RotationCase c,
                     const std::function<void(const char* name, const FileStatus& entry)>& take);

}  // namespace skerrow
