// MAIN: the run driver.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "subs/version.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

// The console shows major.minor as a real: 3.0.0 is " KOLBIX Version:  3.000".
constexpr float version =
    static_cast<float>(subs::version_major) + static_cast<float>(subs::version_minor) / 10.0f;
constexpr int answer_length = 20;
constexpr std::string_view default_name = "kolbix.par          ";  // 20 characters

}  // namespace

int MAIN(int argc, char** argv) {
  static const textio::Layout start_record(R"(/, " KOLBIX Version: ", F5.3, /)");
  static const textio::Layout finish_record(R"(/, " KOLBIX Version: ", F5.3, " Finished", /)");

  // -h, --help and --version answer on their own, without the start line.
  if (argc > 1) answer_option(argv[1]);

  // 1. Start line.
  textio::write(textio::console_output, start_record, {version});

  // 2. The first argument, cut at 512 characters or padded with blanks.
  char parameter_file_name[file_name_length];
  std::memset(parameter_file_name, ' ', sizeof parameter_file_name);
  if (argc > 1) {
    const std::string_view argument(argv[1]);
    std::memcpy(parameter_file_name, argument.data(),
                std::min(argument.size(), sizeof parameter_file_name));
  }

  // 3. Ask for the name; the answer fills the first 20 characters only.
  if (parameter_file_name[0] == ' ') {
    textio::write_free(textio::console_output, {"Which parameter file do you want to use?"});
    if (textio::read_text(textio::console_input, parameter_file_name, answer_length) !=
        textio::ReadStatus::ok) {
      textio::fatal_end_of_file(textio::console_input);
    }
  }

  // 4. The default name.
  if (parameter_file_name[0] == ' ') {
    std::memcpy(parameter_file_name, default_name.data(), default_name.size());
  }
  const std::string_view name =
      textio::trimmed(std::string_view(parameter_file_name, file_name_length));

  // 5. and 6. A missing file: say so, and offer a blank one under the default name. The blank file
  // never replaces an existing one: a longer name that merely begins with the default name is not
  // it.
  if (!textio::file_exists(name)) {
    textio::write_free(textio::console_output, {"ERROR - the parameter file does not exist,"});
    textio::write_free(textio::console_output, {"        check for the file and try again  "});
    textio::write_free(textio::console_output, {});
    if (std::string_view(parameter_file_name, answer_length) == default_name &&
        !textio::file_exists(default_name)) {
      textio::write_free(textio::console_output, {"        creating a blank parameter file"});
      MAKEPAR();
      textio::write_free(textio::console_output, {});
    }
    textio::stop();
  }

  // 7. Read, echo and check the parameters.
  static Parameters parameters;
  textio::open_read(parameter_unit, name);
  read_parameters(parameters);

  // 8. The table.
  tabulate(parameters, name);

  // 9. and 10. Finish line.
  textio::write(textio::console_output, finish_record, {version});
  textio::stop();
}

}  // namespace kolbix
