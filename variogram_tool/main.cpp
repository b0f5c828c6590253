#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "variogram_tool/variogram_tool.h"

int main(int argc, char** argv) {
  // A reader of the console that goes away must show as a failed write, not end the run by a
  // signal before the table is in place.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = kolbix_variogram::run(arguments, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
