// A file of the rolled-log directory as a listing found and opened it: what each step of the
// recovery with -a hands to the next (README.md in this folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/copy.h"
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
};

// When a file was made, or, where the system does not keep that, when it was last written.
std::int64_t made_ns(const FileStatus& st);

// The order of rotation: a generation was last written before the next one was.
bool rotated_before(const FileStatus& a, const FileStatus& b);
bool rotated_before(const RolledFile& a, const RolledFile& b);

// Made and written since the previous run.
bool new_since(const FileStatus& st, std::int64_t since);

// The opened file as the bytes it holds, read from its start: through its decoder when it is compressed;
// none when it cannot be read here.
std::unique_ptr<Generation> generation_of(RolledFile& f);

// Why the opened file cannot be read where generation_of() gives none: "xz data, which this build
// does not read"; empty when it could not be opened.
std::string unread_reason(const RolledFile& f);

// The first bytes it holds, as many as a check covers; none when it cannot be read here.
std::string first_bytes(RolledFile& f);

}  // namespace skerrow
