// The kolbix run driver.
#pragma once

namespace kolbix {

// The whole run: start line, parameter file, lag table, finish line. Returns the exit status of a
// run that ends normally; every other ending goes through textio's stop and fatal errors.
int MAIN(int argc, char** argv);

}  // namespace kolbix
