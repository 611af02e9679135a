#include "engine/rolled/rolled_file.h"

namespace skerrow {
namespace {

constexpr std::int64_t k_second_ns = 1'000'000'000;

// The last nanosecond a time may stand for: its whole second where it has no fraction.
std::int64_t latest_of(std::int64_t ns) { return ns % k_second_ns == 0 ? ns + k_second_ns - 1 : ns; }

}  // namespace

RunTime::RunTime(std::int64_t ns) : earliest_(ns), latest_(latest_of(ns)), known_(ns <= now_ns()) {}

bool RunTime::before(std::int64_t ns) const { return known_ && latest_of(ns) < earliest_; }

bool RunTime::after(std::int64_t ns) const { return known_ && ns > latest_; }

std::int64_t made_ns(const FileStatus& st) { return st.birth_ns ? st.birth_ns : st.mtime_ns; }

bool rotated_before(const FileStatus& a, const FileStatus& b) {
  if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
  return a.birth_ns < b.birth_ns;
}

bool rotated_before(const RolledFile& a, const RolledFile& b) {
  if (rotated_before(a.status, b.status) || rotated_before(b.status, a.status)) return rotated_before(a.status, b.status);
  const std::string &x = a.mark, &y = b.mark;
  if (x.empty() || y.empty() || x.size() > 5 || y.size() > 5) {
    if (x.size() != y.size() || x.size() <= 5) return false;
    return x < y;  // dates and times of one format
  }
  return std::stol(x) > std::stol(y);  // counts
}

bool new_since(const FileStatus& st, const RunTime& since) {
  return !since.before(made_ns(st)) && !since.before(st.mtime_ns);
}

std::unique_ptr<Generation> generation_of(RolledFile& f) {
  if (!f.source || (f.compression != Compression::none && !build_reads(f.compression))) return nullptr;
  seek_to(f.source->fd, 0);
  f.source->position = 0;
  if (f.compression != Compression::none)
    return std::make_unique<CompressedGeneration>(*f.source, f.compression);
  return std::make_unique<PlainGeneration>(*f.source);
}

bool holds_checked_bytes(const OffsetRecord& record, Generation* rolled) {
  return rolled && tail_check(rolled->bytes_before(record.saved_position)) == record.saved_check;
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
