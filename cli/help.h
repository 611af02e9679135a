// The synopsis and the full help and version text, both on standard output.
#pragma once

namespace skerrow {

// The four-line synopsis printed when the command line is unusable.
void short_usage();

// The full help; a non-zero `debug` adds the build's type sizes.
void usage(int debug);

}  // namespace skerrow
