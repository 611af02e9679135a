// Writing to standard output and standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace skerrow {

// Writes all of `text` to a descriptor, looping over short writes. Returns false at the first
// failure, with errno set.
bool write_all(int fd, std::string_view text);

// Standard output for the log's bytes: a failed write is never passed over, since the offset
// file must not record as delivered what was not (ERROR 731, status 74).
void deliver(std::string_view bytes);

// From now on the log's bytes are only counted, never written: deliver() and the copies that
// pass over bytes add to the count instead (--status); or, `counting` false, written again.
void count_output_instead(bool counting);

// The bytes delivered since count_output_instead(); none while they go to standard output.
std::optional<std::int64_t> output_count();

// Adds bytes that a copy passed over unread, since they would only have been counted.
void count_passed_over(std::int64_t bytes);

// Makes what was delivered to standard output, a regular file, durable, so that the record
// written next never runs ahead of it. A failure ends the run (ERROR 731, status 74).
void make_output_durable();

// A Debug or ERROR line on standard error; its own write failures cannot be reported anywhere.
void say(std::string_view line);

}  // namespace skerrow
