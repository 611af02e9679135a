// The third and fourth steps of the recovery with -a: what is printed, in which order, each from
// where, and its printing (README.md in this folder).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/rolled/holder.h"
#include "engine/rolled/listing.h"
#include "engine/rolled/stream_end.h"

namespace skerrow {

struct PrintPlan {
  std::vector<RolledFile*> files;  // in the order of printing
  std::vector<StreamPart> parts;   // the same files, each from its `from`; read when first needed
  // Bytes that the previous run had not printed are in no file that this run can read.
  bool lost = false;
  // A generation holds bytes that the log held when the run looked at it: the log was rotated
  // again since, its bytes now come after that generation's, and neither is printed.
  bool log_rotated_since_look = false;
  // The directory kept changing while it was listed, so a generation may be missing: only the
  // holder is printed, and the rest is left to the next run, which finds the holder again.
  bool unsettled = false;
  // A generation was taken by its times where they place nothing against the previous run's
  // (the clock stepped back, or whole-second times in the same second): it may have been
  // printed before.
  bool untold = false;
};

// After the holder, the generations rotated after it, whole, but for another log whose name
// begins with the log's and a copy that the log still holds; with no holder, what was made and
// written since the previous run (at `since`), with Debug 742. Neither takes a generation written
// after the run looked at the log, nor, after a listing that never settled, anything but the
// holder.
PrintPlan plan_printing(const Rotation& r, Snapshot& snapshot, Holder& holder, const RunTime& since);

// What printing the plan came to: where the stream ends in its last generation, if it ends in
// one (-c), and the record of the end of the last generation printed, where a later run can find
// it again.
struct Printed {
  std::optional<std::int64_t> cut;
  std::optional<OffsetRecord> end;
  bool unread = false;  // a generation was announced as not printed (WARNING 742)
};

// Prints the plan in order; with -c, where the current log holds no "\n" yet, only up to the
// last "\n" (find_stream_end). A generation that is there but cannot be read to its end is
// announced by name (WARNING 742); one that is not there adds to plan.lost.
Printed print_plan(const Rotation& r, PrintPlan& plan);

}  // namespace skerrow
