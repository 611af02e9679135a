// The whole front end: reads the command line, derives the missing names, runs the tail once.
#pragma once

namespace skerrow {

// Returns the process's exit status; never exits by itself, so it can run inside a test.
int cli_main(int argc, char** argv);

}  // namespace skerrow
