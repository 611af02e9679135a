// Copying a log up to its last complete line (-c), so that no line is printed without its end.
#pragma once

#include <cstdint>
#include <string>

#include "engine/copy.h"

namespace skerrow {

// Where the source's bytes from `from` to its end stop being whole lines: just past their last
// "\n", or `from` when they hold none (a `from` at or past the end included). Reads backwards
// from the end in blocks of its own, whatever the read buffer's size, and leaves the source
// where it stood; a source with an end is scanned up to that end. A source that is not a regular
// file gives `from`.
std::int64_t last_line_end(Source& source, std::int64_t from);

// Copies the source from its position as copy_to_end does, but only up to just past the last
// "\n", and leaves the source there, so that an unfinished line waits for the run that sees its
// end. That "\n" is found by reading backwards from the end; everything before it goes the way
// copy_to_end sends it (through the kernel where it can). Bytes appended meanwhile are taken in
// until a look at the size finds nothing new, as copy_to_end goes on to its first short read.
// With no_output the source is only moved there. A source that cannot be positioned (a FIFO)
// is copied as copy_to_end copies it. Returns false when the log shrank under the copy, which
// then ended where the data did, perhaps inside a line. `tail`, where given and some line was
// copied, gets the bytes before the end of the copy (up to 64) as they were read to find it,
// before the copy: the bytes printed, unless the log was written anew in place meanwhile.
bool copy_whole_lines(Source& source, ReadBuffer& buffer, bool no_output, std::string* tail = nullptr);

}  // namespace skerrow
