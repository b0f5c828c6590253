// Fuzz target: any bytes as a parameter file. The reader, the free-format scanner, the name
// trimming and the console echo must end every input with a stop or a fatal error, never a crash;
// a file that reads through is tabulated (into /dev/null, with few lags) to exercise the model and
// the table writer on whatever values it holds.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "textio/textio.h"
#include "tool/kolbix.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The echo goes to standard output; keep the fuzzer's own output readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  textio::set_end_handler(textio::throw_ending);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("parameters", 0);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  static kolbix::Parameters parameters;
  parameters = kolbix::Parameters{};
  try {
    textio::open_read(kolbix::parameter_unit, name);
    kolbix::read_parameters(parameters);
    std::memset(parameters.output_file_name, ' ', sizeof parameters.output_file_name);
    std::memcpy(parameters.output_file_name, "/dev/null", 9);
    parameters.nlag = std::min(parameters.nlag, 20);
    kolbix::tabulate(parameters, name);
  } catch (const textio::Ending&) {
  }
  textio::discard_all();
  ::close(fd);
  return 0;
}
