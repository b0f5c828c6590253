#include <csignal>

#include "tool/kolbix.h"

int main(int argc, char** argv) {
  // A reader of the console or of the table file that goes away must show as a failed write,
  // reported like every other, and not end the run silently by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return kolbix::MAIN(argc, argv);
}
