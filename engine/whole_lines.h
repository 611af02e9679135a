// Copying a log up to its last complete line (-c), so that no line is printed without its end.
#pragma once

#include "engine/copy.h"

namespace skerrow {

// Copies the source as copy_to_end does, but prints only up to just past the last "\n" read and
// leaves the source there, so that an unfinished line waits for the run that sees its end. A
// line longer than the buffer is printed whole: the bytes before its "\n" are read again once it
// comes. With no_output the source is only moved to where that copy would have ended. A source
// that cannot be positioned (a FIFO) is copied as copy_to_end copies it.
void copy_whole_lines(Source& source, ReadBuffer& buffer, bool no_output);

// True when the source's bytes from `start` to its position are empty or end in "\n".
bool ends_a_line(Source& source, std::int64_t start);

}  // namespace skerrow
