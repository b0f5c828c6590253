// The command line of the console programs: options, the parameter file, the blank one on a first
// run, and the failures.
#include "console/command_line.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/whole_file.h"
#include "subs/version.h"
#include "textio/textio.h"

namespace kolbix_console {
namespace fs = std::filesystem;
namespace {

// Takes the error code's text alone, without the exception's what(), because the callers put the
// file name in front themselves.
std::string reason(const std::system_error& e) { return e.code().message(); }

// Status 2 sets a wrong command line apart from the other failures built here, which carry 1.
Failure usage_error(const Program& program, const std::string& what) {
  return {what + " (see " + program.name + " --help)", 2};
}

// The parameter file's name; empty after --help or --version.
std::string parse(const Program& program, std::span<const std::string> args, std::ostream& out,
                  bool& done) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (const std::string& a : args) {
    // A lone "-" and whatever follows "--" count as file names, so "-- -x.par" names the file
    // "-x.par".
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      // The empty result alone would look like a run without arguments; done is what keeps run
      // from going on to the default file.
      out << program.usage;
      done = true;
      return {};
    } else if (a == "--version") {
      out << program.name << " " << subs::version_text << "\n";
      done = true;
      return {};
    } else {
      throw usage_error(program, "unknown option '" + a + "'");
    }
  }
  // Counted only after the loop, so --help still answers when two file names stand before it.
  if (positional.size() > 1)
    throw usage_error(program, "one parameter file at a time, not " + positional[1]);
  // An empty argument ends up as the same empty string as no argument, and run takes the default
  // file for both.
  return positional.empty() ? std::string() : positional[0];
}

}  // namespace

// Returns the exit status: 0 after help, version or a new blank file, the failure's own status, or
// whatever compute returns. Only Failure is caught here; other exceptions from compute reach the
// caller.
int run(const Program& program, std::span<const std::string> arguments, std::ostream& out,
        std::ostream& err, const std::function<int(const std::string&)>& compute) {
  try {
    bool done = false;
    std::string parameter_file = parse(program, arguments, out, done);
    if (done) return 0;
    if (parameter_file.empty()) {
      parameter_file = program.default_parameter_file;
      std::error_code code;
      // Looks at the link itself, so a dangling link counts as present and goes to compute instead
      // of being written over. Only the default name gets a blank file; a name given by the user
      // goes straight to compute.
      if (!fs::exists(fs::symlink_status(parameter_file, code))) {
        try {
          write_new_file(parameter_file, program.blank_parameter_text());
        } catch (const std::system_error& e) {
          // Thrown inside the outer try, so the handler below prints it and returns 1.
          throw Failure{"cannot write the blank " + parameter_file + ": " + reason(e), 1};
        }
        out << program.name << ": no " << parameter_file << " here: wrote a blank one to edit, "
            << "reading " << program.example_data_file << "\n";
        return 0;
      }
    }
    return compute(parameter_file);
  } catch (const Failure& failure) {
    err << program.name << ": " << failure.message << "\n";
    return failure.status;
  }
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code code;
  // equivalent sees through links but needs existing files; for an output not yet written, the
  // normalized names still match "./a.var" with "a.var".
  return fs::equivalent(a, b, code) ||
         fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

void check_not_console(const std::string& what, const std::string& file) {
  if (textio::is_console_file(file)) {
    throw Failure{what + " " + file + " is where the console output goes: choose another name", 1};
  }
}

void check_output(const std::string& what, const std::string& file,
                  std::initializer_list<std::string> inputs) {
  for (const std::string& input : inputs) {
    if (same_file(file, input)) throw Failure{what + " " + file + " would overwrite its input", 1};
  }
  check_not_console(what, file);
}

Failure cannot_read(const std::string& file, const std::system_error& e) {
  return {"cannot read " + file + ": " + reason(e), 1};
}

void write_output(const std::string& file, std::string_view text) {
  try {
    // std::system_error derives from std::runtime_error, so the handler turns both into a Failure,
    // with what() as the whole message.
    write_file_whole(file, text);
  } catch (const std::runtime_error& e) {
    throw Failure{e.what(), 1};
  }
}

Failure no_data(const std::string& file, std::int64_t rows, std::int64_t missing,
                std::int64_t trimmed) {
  return {"no data in " + file + ": " + std::to_string(rows) + " rows, " + std::to_string(missing) +
              " with a missing value, " + std::to_string(trimmed) + " outside the trimming limits",
          1};
}

void data_line(std::ostream& out, const Program& program, std::size_t data, const std::string& file,
               std::int64_t missing, std::int64_t trimmed) {
  out << program.name << ": " << data << " data of " << file;
  // With 3 missing and 2 trimmed this adds "(5 left out: 3 missing, 2 outside the trimming
  // limits)"; with none left out the line ends after the file name.
  if (missing + trimmed > 0) {
    out << " (" << missing + trimmed << " left out: " << missing << " missing, " << trimmed
        << " outside the trimming limits)";
  }
  out << "\n";
}

}  // namespace kolbix_console
