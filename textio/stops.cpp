// Stops and fatal errors: every ending of a run passes through one handler.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textio/textio.h"
#include "textio/units_internal.h"

namespace textio {
namespace {

EndHandler installed_handler = nullptr;

void put_error_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// Flush and close everything first, so that the console output comes before the error line and a
// failed flush is still reported: no output is ever lost silently.
[[noreturn]] void default_end(const Ending& ending) {
  static bool ending_in_progress = false;
  std::string condition;
  bool closed = true;
  if (!ending_in_progress) {
    ending_in_progress = true;
    closed = detail::close_all_quietly(condition);
  }
  if (ending.has_line) put_error_line(ending.line);
  if (!closed) {
    put_error_line(detail::fatal_line(error_write, condition));
    std::fflush(stderr);
    std::_Exit(fatal_exit_status);
  }
  std::fflush(stderr);
  std::exit(ending.exit_status);
}

[[noreturn]] void end_run(const Ending& ending) {
  if (installed_handler != nullptr) {
    installed_handler(ending);
    std::abort();  // a handler must not return
  }
  default_end(ending);
}

}  // namespace

EndHandler set_end_handler(EndHandler handler) {
  EndHandler previous = installed_handler;
  installed_handler = handler;
  return previous;
}

void throw_ending(const Ending& ending) { throw ending; }

void stop() { end_run(Ending{0, false, {}}); }

void stop(std::string_view message) { end_run(Ending{0, true, std::string(message)}); }

void fatal(int error_number, std::string_view text) {
  end_run(Ending{fatal_exit_status, true, detail::fatal_line(error_number, text)});
}

void fatal_end_of_file(int unit) {
  fatal(error_end_of_file, "end-of-file during read, unit " + std::to_string(unit) + ", file " +
                               std::string(unit_path(unit)));
}

std::string detail::fatal_line(int error_number, std::string_view text) {
  return "fatal (" + std::to_string(error_number) + "): " + std::string(text);
}

}  // namespace textio
