/*
 * Samples the log around the copy's start and later rereads the same range, so that a difference
 * shows the log was truncated or rewritten in place.
 */
#include "engine/log_watch.h"

#include <algorithm>

#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/generation.h"

namespace skerrow {
namespace {

// Up to n bytes of the log from `from` on; none when the log no longer reaches `from`.
std::string bytes_at(Source& log, std::int64_t from, std::size_t n) {
  seek_source(log, from);
  if (log.position != from) return {};
  std::string bytes(n, '\0');
  bytes.resize(read_chunk(log, bytes.data(), n));
  return bytes;
}

}  // namespace

LogWatch::LogWatch(Source& log, const FileStatus& status, bool all_rolled, std::int64_t start)
    : log_(log), watching_(all_rolled && status.regular) {
  if (!watching_) return;
  start = std::max<std::int64_t>(start, 0);
  from_ = std::max<std::int64_t>(start - k_bytes_before, 0);
  // A start of 100 gives from_ 36 and asks for 128 bytes; a start of 10 gives from_ 0 and asks for
  // 74.
  bytes_ = bytes_at(log, from_, static_cast<std::size_t>(start - from_ + k_bytes_before));
}

void LogWatch::say_if_rewritten(const std::string& log_name) const {
  // Asks for only as many bytes as were first got, so lines appended since do not count as a
  // change.
  if (!watching_ || bytes_at(log_, from_, bytes_.size()) == bytes_) return;
  say(line("WARNING", 744, "", log_name,
           " was truncated while this run read it; some of its lines may be lost or cut.\n"));
}

}  // namespace skerrow
