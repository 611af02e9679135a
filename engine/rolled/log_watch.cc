#include "engine/rolled/log_watch.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/generation.h"
#include "engine/rolled/status_report.h"
#include "engine/whole_lines.h"

namespace skerrow {
namespace {

// Bytes per block of the watching copy: a read of the watched bytes per block costs next to
// nothing against it.
constexpr std::size_t k_block = 256 << 10;

// Up to n bytes of the log from `from` on; none when the log no longer reaches `from`.
std::string bytes_at(Source& log, std::int64_t from, std::size_t n) {
  std::string bytes(n, '\0');
  bytes.resize(read_chunk_at(log, from, bytes.data(), n));
  return bytes;
}

}  // namespace

LogWatch::LogWatch(Source& log, const FileStatus& status, bool all_rolled, std::int64_t position,
                   const std::string& rolled_dir)
    : log_(log), watching_(all_rolled && status.regular), looked_(status), rolled_dir_(rolled_dir) {
  if (!watching_) return;
  // A negative position cannot be taken: the copy begins at the start.
  position_ = std::max<std::int64_t>(position, 0);
  from_ = std::max<std::int64_t>(position_ - k_bytes_before, 0);
  length_ = static_cast<std::size_t>(position_ - from_ + k_bytes_before);
  first_ = bytes_at(log, 0, k_bytes_before);
  bytes_ = position_ == 0 ? first_ : bytes_at(log, from_, length_);
  if (!rolled_dir_.empty()) rolled_dir_looked_ = status_of_name(rolled_dir_);
  seek_source(log, 0);
}

std::string_view LogWatch::bytes_before_position() const {
  return std::string_view(bytes_).substr(0, static_cast<std::size_t>(position_ - from_));
}

void LogWatch::start_at(std::int64_t start) {
  if (watching_ && start != position_) {
    position_ = from_ = 0;
    length_ = k_bytes_before;
    bytes_ = first_;
  }
  seek_source(log_, start);
}

bool LogWatch::as_looked(bool after_rotation) {
  if (!watching_) return true;
  if (log_.position != position_) return false;  // it no longer reaches the start
  if (!bytes_.empty()) {
    std::int64_t at = log_.position;
    bool same = unchanged();
    seek_source(log_, at);
    return same;
  }
  if (!after_rotation) return true;
  FileStatus now = status_of(log_.fd);
  return now.ok && now.size == looked_.size && now.mtime_ns == looked_.mtime_ns;
}

bool LogWatch::unchanged() { return bytes_at(log_, from_, bytes_.size()) == bytes_; }

bool LogWatch::rolled_dir_unchanged() {
  if (!bytes_.empty() || !rolled_dir_looked_.ok) return true;
  FileStatus now = status_of_name(rolled_dir_);
  return now.ok && now.mtime_ns == rolled_dir_looked_.mtime_ns && now.ctime_ns == rolled_dir_looked_.ctime_ns;
}

bool LogWatch::copy(ReadBuffer& buffer, bool no_output) {
  if (!watching_) {
    copy_to_end(log_, buffer, no_output);
    return true;
  }
  if (no_output) {
    // Nothing is printed: the record's check covers the bytes before the end as found, read
    // before the position moves there.
    FileStatus now = status_of(log_.fd);
    std::int64_t end = std::max(now.ok ? now.size : 0, log_.position);
    printed_tail_ = PlainGeneration(log_).bytes_before(end);
    seek_source(log_, end);
    return true;
  }
  return copy_blocks(buffer, std::nullopt) != BlocksEnd::changed;
}

LogWatch::BlocksEnd LogWatch::copy_blocks(ReadBuffer& buffer, std::optional<std::int64_t> limit) {
  checked_each_block_ = true;
  std::unique_ptr<char[]> own(new (std::nothrow) char[k_block]);
  char* block = own ? own.get() : buffer.data.get();
  std::size_t size = own ? k_block : static_cast<std::size_t>(buffer.size);
  if (!printed_tail_) printed_tail_ = bytes_before_position();
  std::string& tail = *printed_tail_;
  if (log_.position != position_ && !limit) {  // it no longer reaches the start
    log_.position = position_;
    return BlocksEnd::changed;
  }
  for (;;) {
    std::int64_t at = log_.position;
    std::size_t want = limit ? static_cast<std::size_t>(std::min<std::int64_t>(*limit - at, size)) : size;
    if (want == 0) return BlocksEnd::limit;
    std::size_t got = read_chunk(log_, block, want);
    if (!unchanged() || (got > 0 && !rolled_dir_unchanged()) ||
        !seek_to(log_.fd, at + static_cast<std::int64_t>(got))) {
      log_.position = at;
      return BlocksEnd::changed;
    }
    log_.position = at + static_cast<std::int64_t>(got);
    std::string_view printed(block, got);
    deliver(printed);
    // A log that held fewer bytes than are watched is watched by the first ones printed too.
    std::int64_t watched_end = from_ + static_cast<std::int64_t>(bytes_.size());
    if (bytes_.size() < length_ && watched_end >= at && watched_end < log_.position)
      bytes_ += printed.substr(static_cast<std::size_t>(watched_end - at), length_ - bytes_.size());
    keep_checked_tail(tail, printed);
    if (got != want) return BlocksEnd::data;
  }
}

bool LogWatch::copy_whole_lines(ReadBuffer& buffer, bool no_output) {
  if (!watching_) return skerrow::copy_whole_lines(log_, buffer, no_output);
  printed_tail_ = bytes_before_position();
  if (no_output) return skerrow::copy_whole_lines(log_, buffer, no_output, &*printed_tail_);
  if (log_.position != position_) {  // it no longer reaches the start
    log_.position = position_;
    return true;
  }
  // Up to the last "\n", and on while lines are appended meanwhile. Where the log changed under
  // the copy, it ends before the changed block, perhaps inside a line, which the next run goes
  // on with in the copy that the record's check finds.
  for (std::int64_t end; (end = last_line_end(log_, log_.position)) > log_.position;) {
    BlocksEnd how = copy_blocks(buffer, end);
    if (how == BlocksEnd::changed) return true;
    if (how == BlocksEnd::data) return false;  // the log shrank under the copy
  }
  return true;
}

std::string LogWatch::bytes_before(std::int64_t position) {
  if (printed_tail_) return *printed_tail_;
  return PlainGeneration(log_).bytes_before(position);
}

void LogWatch::say_if_rewritten(const std::string& log_name, bool cut_short) {
  if (!watching_ || (!cut_short && (checked_each_block_ || unchanged()))) return;
  warn(line("WARNING", 744, "", log_name,
            " was truncated while this run read it; some of its lines may be lost or cut.\n"));
}

}  // namespace skerrow
