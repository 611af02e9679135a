// The first step of the recovery with -a: the generations as one listing of the directory found
// them (README.md in this folder).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/rolled/rotation.h"
#include "engine/rolled/rolled_file.h"
#include "engine/rolled/rolled_scan.h"

namespace skerrow {

// The generations as the directory held them when it was listed, in the order of rotation.
struct Snapshot {
  std::vector<RolledFile> files;
  std::optional<FileStatus> left_out;  // the last rotated of those left out for k_open_limit
  // Two listings agreed on it, or the directory did not change while it was listed; false when
  // it changed under every one of k_listings listings.
  bool settled = true;
  // The log itself, listed under a generation's name: moved since the run opened it.
  std::optional<FileStatus> log_renamed = {};
  bool any_named_like_log = false;  // a regular file named like the log was listed
};

// Listings of a directory that keeps changing, at most, before the run goes on with the last.
inline constexpr int k_listings = 4;

// Generations held open at once besides the moved log. More generations than this since one run
// are read from the last rotated on, and the loss of the others is announced.
inline constexpr std::size_t k_open_limit = 256;

// Lists the directory and opens each file that can matter as it is listed: the moved log (by
// device and inode number, made before the previous run, `since`) and the regular files named
// like the log that hold something, never the run's own files, and one file under several names
// (where files have inode numbers) once. Held open are the moved log and, of the others, those
// rotated after it, at most k_open_limit of them, the last rotated; a compressed file that is still
// being made from its plain original is left out. When the directory's modification or change
// time moved while it was listed, it is listed again, until two listings agree on the files named
// like the log, by name and identity.
Snapshot list_generations(const Rotation& r, RotationCase c, const RunTime& since);

}  // namespace skerrow
