// Copying a log up to its last complete line (-c), so that no line is printed without its end.
#pragma once

#include <cstdint>
#include <string>

#include "engine/copy.h"

namespace skerrow {

// Just past the last "\n" of the source's bytes from `from` to its end (or its set end), or
// `from` when they hold none or the source is no regular file. Reads backwards in blocks of its
// own and leaves the source where it stood.
std::int64_t last_line_end(Source& source, std::int64_t from);

// Copies the source from its position as copy_to_end does, but only up to just past its last
// "\n", and leaves it there: an unfinished line waits for the run that sees its end. Bytes
// appended meanwhile are taken in until the size stops growing; with no_output the source is only
// moved; a source that cannot be positioned is copied as copy_to_end copies it. False when the
// log shrank under the copy. `tail`, where given and a line was copied, gets the last
// k_bytes_before bytes before the end as they were read to find it.
bool copy_whole_lines(Source& source, ReadBuffer& buffer, bool no_output, std::string* tail = nullptr);

}  // namespace skerrow
