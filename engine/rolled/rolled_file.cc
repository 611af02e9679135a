#include "engine/rolled/rolled_file.h"

namespace skerrow {

std::int64_t made_ns(const FileStatus& st) { return st.birth_ns ? st.birth_ns : st.mtime_ns; }

bool rotated_before(const FileStatus& a, const FileStatus& b) {
  if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
  return a.birth_ns < b.birth_ns;
}

bool rotated_before(const RolledFile& a, const RolledFile& b) { return rotated_before(a.status, b.status); }

bool new_since(const FileStatus& st, std::int64_t since) {
  return made_ns(st) >= since && st.mtime_ns >= since;
}

std::unique_ptr<Generation> generation_of(RolledFile& f) {
  if (!f.source || (f.compression != Compression::none && !build_reads(f.compression))) return nullptr;
  seek_to(f.source->fd, 0);
  f.source->position = 0;
  if (f.compression != Compression::none)
    return std::make_unique<CompressedGeneration>(*f.source, f.compression);
  return std::make_unique<PlainGeneration>(*f.source);
}

std::string unread_reason(const RolledFile& f) {
  if (!f.source || f.compression == Compression::none) return {};
  return std::string(name_of(f.compression)) + " data, which this build does not read";
}

std::string first_bytes(RolledFile& f) {
  std::unique_ptr<Generation> bytes = generation_of(f);
  return bytes ? bytes->bytes_before(k_bytes_before) : std::string();
}

}  // namespace skerrow
