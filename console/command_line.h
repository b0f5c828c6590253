// The command line that the console programs share: one parameter file, named or the program's
// default (written as a blank file to edit when there is none), --help and --version, and every
// failure as one line on the error output with its exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "api/parameter_file.h"
#include "console/data_file.h"

namespace kolbix_console {

// What ends a run early: the line for the error output, without the program's name, and the exit
// status (1 an input or an output at fault, 2 a wrong command line).
struct Failure {
  std::string message;
  int status;
};

// What sets one console program apart on the command line.
struct Program {
  const char* name;                    // "kolbix-variogram", at the head of every message
  const char* usage;                   // the text of --help
  const char* default_parameter_file;  // read when no file is named
  const char* example_data_file;       // the data file that the blank parameter file names
  std::string (*blank_parameter_text)();
};

// The whole program on its arguments (without the program name); messages go to out and err.
// compute does the work on the parameter file's name and returns the exit status, or throws a
// Failure. Returns 0 after --help, --version or a blank parameter file written (when no file is
// named and the default one does not exist, a link leading nowhere counting as one), 2 for a
// wrong command line, or what compute gives. Never ends the process itself.
int run(const Program& program, std::span<const std::string> arguments, std::ostream& out,
        std::ostream& err, const std::function<int(const std::string&)>& compute);

// Whether two names lead to the same file, or would once written.
bool same_file(const std::string& a, const std::string& b);

// A Failure (status 1) when the output file, called what ("the table"), is where the console
// output goes: "<what> <file> is where the console output goes: choose another name".
void check_not_console(const std::string& what, const std::string& file);
// The same, and first a Failure when it would overwrite one of the inputs:
// "<what> <file> would overwrite its input".
void check_output(const std::string& what, const std::string& file,
                  std::initializer_list<std::string> inputs);

// "cannot read <file>: <the system's reason>", status 1.
Failure cannot_read(const std::string& file, const std::system_error& e);

// What read() gives. An input that cannot be read is a Failure as cannot_read says it; a
// malformed one (subs::ParameterFileError, DataFileError) a Failure with the reader's message.
template <class Read>
auto read_input(const std::string& file, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::system_error& e) {
    throw cannot_read(file, e);
  } catch (const subs::ParameterFileError& e) {
    throw Failure{e.what(), 1};
  } catch (const DataFileError& e) {
    throw Failure{e.what(), 1};
  }
}

// Writes an output whole (write_file_whole); one that cannot be written is a Failure with its
// message.
void write_output(const std::string& file, std::string_view text);

// The Failure of a data file that leaves no datum: "no data in <file>: <rows> rows, <missing>
// with a missing value, <trimmed> outside the trimming limits".
Failure no_data(const std::string& file, std::int64_t rows, std::int64_t missing,
                std::int64_t trimmed);

// The console line of the data taken, as
//   kolbix-simulate: 4 data of small.dat (2 left out: 1 missing, 1 outside the trimming limits)
void data_line(std::ostream& out, const Program& program, std::size_t data, const std::string& file,
               std::int64_t missing, std::int64_t trimmed);

}  // namespace kolbix_console
