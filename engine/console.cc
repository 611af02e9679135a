/*
 * Writes to the standard streams through one loop, with `counted` deciding whether delivered bytes
 * are written or only added up.
 */
#include "engine/console.h"

#include <cerrno>
#include <string>

#include "engine/exit_status.h"
#include "platform/platform.h"

namespace skerrow {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    std::int64_t put = write_some(fd, text.data(), text.size());
    if (put <= 0) {
      // A write that returns 0 need not set errno, so EIO keeps cannot_deliver from printing a
      // stale error.
      if (put == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

namespace {

std::optional<std::int64_t> counted;  // the bytes counted instead of delivered

[[noreturn]] void cannot_deliver() {
  fail(k_status_io, "ERROR 731 - Cannot write to standard output: " + error_text(errno) + "\n");
}

}  // namespace

void count_output_instead(bool counting) { counted = counting ? std::optional<std::int64_t>(0) : std::nullopt; }

std::optional<std::int64_t> output_count() { return counted; }

// Counting must be on, since an empty `counted` may not be dereferenced; move_whole_chunks asks
// output_count() first.
void count_passed_over(std::int64_t bytes) { *counted += bytes; }

void deliver(std::string_view bytes) {
  if (counted) *counted += static_cast<std::int64_t>(bytes.size());
  else if (!write_all(k_stdout, bytes)) cannot_deliver();
}

void make_output_durable() {
  if (!sync_file(k_stdout, false)) cannot_deliver();
}

void say(std::string_view line) { write_all(k_stderr, line); }

}  // namespace skerrow
