#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "plot_tool/plot_tool.h"

int main(int argc, char** argv) {
  // A reader of the console that goes away must not end the run before the temporary file is
  // cleaned up.
  std::signal(SIGPIPE, SIG_IGN);
  kolbix_plot::remove_temporaries_on_signals();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = kolbix_plot::run(arguments, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
