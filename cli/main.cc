/*
 * Hands the command line to cli_main and returns its status.
 */
#include "cli/cli_main.h"

int main(int argc, char** argv) { return skerrow::cli_main(argc, argv); }
