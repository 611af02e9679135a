// The synopsis, on standard error, and the full help and version text, on standard output.
#pragma once

#include <string>

namespace skerrow {

// The four-line synopsis printed when the command line is unusable: on standard error, so that
// it never joins the log's bytes in the output.
void short_usage();

// The full help; a non-zero `debug` adds the build's type sizes.
std::string help_text(int debug);

// The help of --help: that of -h without its debug lines, then the long options.
std::string long_help_text();

// Writes the help to standard output; a failed write is passed over.
void usage(int debug);

// The version line alone: "skerrow VERSION" and a newline.
std::string version_text();

}  // namespace skerrow
