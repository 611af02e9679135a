// A failure that ends the run: its text goes to standard error as it is, then the process ends
// with its status. Thrown where the failure is found, caught once by the front end.
#pragma once

#include <string>

namespace skerrow {

struct Fatal {
  int status;
  std::string text;
};

[[noreturn]] inline void fail(int status, std::string text) { throw Fatal{status, std::move(text)}; }

}  // namespace skerrow
