// The second step of the recovery with -a: which generation holds the recorded position
// (README.md in this folder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/offset_record.h"
#include "engine/rolled/rolled_file.h"

namespace skerrow {

struct Holder {
  std::size_t at;  // the index of the holder in the generations; their count for none
  std::unique_ptr<Generation> bytes;  // its bytes where the check read them, so read only once
  bool by_time = false;  // found by the times alone: no identity and no check told
  bool found(const std::vector<RolledFile>& generations) const { return at < generations.size(); }
};

// The generation, of `generations` in the order of rotation, that holds the position of `record`,
// for a rotation of `log` `moved` or copied after a previous run at `since`:
//  - the moved log itself (RolledFile::holds_record);
//  - else, with a check, one whose bytes the check recognises, moved or copied, plain or compressed,
//    on any device: of those made since the previous run the first rotated, written since too where
//    one is, else of the others the last rotated (the offset file may have been restored from a
//    copy, which gave it a later time);
//  - else, with no check, the first made and written since the previous run, which after a move
//    only a compressed file can be (a plain one is a later generation), where its bytes go on to
//    the position: a file that ends before it does not hold it, and then none does.
Holder find_holder(const OffsetRecord& record, const FileStatus& log, std::vector<RolledFile>& generations, bool moved,
                   const RunTime& since);

}  // namespace skerrow
