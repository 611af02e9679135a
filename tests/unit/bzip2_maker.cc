#include <bzlib.h>

#include <stdexcept>

#include "tests/unit/maker.h"

namespace skerrow {

// bzip2's default block size, as bzip2 -9 writes it.
std::string bzip2_stream(std::string_view bytes) {
  std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(out.size());
  std::string in(bytes);
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(), static_cast<unsigned>(in.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 failed");
  out.resize(size);
  return out;
}

}  // namespace skerrow
