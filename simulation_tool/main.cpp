#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "simulation_tool/simulation_tool.h"

int main(int argc, char** argv) {
  // A reader of the console that goes away must show as a failed write, not end the run by a
  // signal before the grid file is in place.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The progress line is for a person watching: never into a file or a pipe.
  const bool show_progress = ::isatty(STDERR_FILENO) == 1;
  const int status = kolbix_simulate::run(arguments, std::cout, std::cerr, show_progress);
  std::cout.flush();
  return status;
}
