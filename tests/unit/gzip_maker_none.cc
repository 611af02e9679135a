// Without zlib nothing is made: the gzip tests skip before they ask.
#include "tests/unit/gzip_maker.h"

namespace skerrow {

std::string gzip_member(std::string_view) { return {}; }

}  // namespace skerrow
