// Units: the registry of open files shared by the tool and the library, and record input/output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "textio/textio.h"
#include "textio/units_internal.h"

#if defined(__GLIBC__)
#define TEXTIO_PUTC putc_unlocked
#define TEXTIO_GETC getc_unlocked
#define TEXTIO_FWRITE fwrite_unlocked
#else
#define TEXTIO_PUTC putc
#define TEXTIO_GETC getc
#define TEXTIO_FWRITE fwrite
#endif

namespace textio {
namespace {

enum class Mode { closed, reading, writing };

struct Unit {
  std::FILE* file = nullptr;
  Mode mode = Mode::closed;
  std::string path;          // absolute, for messages
  bool cut_pending = false;  // a regular file opened for writing, not yet cut to what is written
  std::string line;          // the last record read
  std::uint64_t serial = 0;  // of this opening; see open_serial
};

// The serial of the latest opening of any unit; each open takes the next one.
std::uint64_t last_serial = 0;

// The output buffer of each unit opened for writing: the C library takes a size only together
// with a buffer, and would otherwise write in pieces of a few kilobytes. Static storage, so a
// buffer outlives its file even when a program ends with the file still open and the C library
// flushes it after every object of the program is gone; pages of units never used stay untouched.
constexpr std::size_t write_buffer_size = std::size_t{1} << 16;
char write_buffers[max_unit + 1][write_buffer_size];

std::array<Unit, max_unit + 1>& registry() {
  static std::array<Unit, max_unit + 1> units = [] {
    std::array<Unit, max_unit + 1> u{};
    u[console_input] = Unit{stdin, Mode::reading, "standard input", false, {}};
    u[console_output] = Unit{stdout, Mode::writing, "standard output", false, {}};
    return u;
  }();
  return units;
}

bool is_console(int unit) { return unit == console_input || unit == console_output; }

Unit& unit_at(int unit) {
  if (unit < 0 || unit > max_unit) {
    fatal(error_unit,
          "unit " + std::to_string(unit) + " is outside 0 to " + std::to_string(max_unit));
  }
  return registry()[static_cast<std::size_t>(unit)];
}

std::string describe(int unit, const std::string& path) {
  return "unit " + std::to_string(unit) + ", file " + path;
}

// "<what>, unit <u>, file <path>: <the system's reason>"
std::string failure(const char* what, int unit, const std::string& path, int error) {
  return std::string(what) + ", " + describe(unit, path) + ": " + std::strerror(error);
}

std::string absolute_path(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return name;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd + "/" + name;
}

// The name as the system takes it; a name with a NUL inside would silently open another file.
std::string system_name(int unit, std::string_view file_name) {
  std::string name(trimmed(file_name));
  if (name.find('\0') != std::string::npos) {
    fatal(error_open, "cannot open file, " +
                          describe(unit, absolute_path(name.substr(0, name.find('\0')))) +
                          ": the name holds a NUL character");
  }
  return name;
}

[[noreturn]] void open_failed(int unit, const std::string& name, int error) {
  fatal(error_open, failure("cannot open file", unit, absolute_path(name), error));
}

// Closes a unit and returns the errno of the first failure, 0 when all went well.
int close_unit(Unit& u) {
  int error = 0;
  if (u.mode == Mode::writing && std::fflush(u.file) != 0) error = errno != 0 ? errno : EIO;
  if (u.mode == Mode::writing && error == 0 && std::ferror(u.file)) error = EIO;
  if (u.file != stdin && u.file != stdout) {
    if (std::fclose(u.file) != 0 && error == 0 && u.mode == Mode::writing) error = errno;
    u = Unit{};
  }
  return error;
}

// Forgets a unit without flushing it; the console stays open with its error state cleared.
void drop_unit(Unit& u) {
  if (u.file == stdin || u.file == stdout) {
    std::clearerr(u.file);
    return;
  }
  std::fclose(u.file);
  u = Unit{};
}

[[noreturn]] void write_failed(Unit& u, int unit, int error) {
  const std::string path = u.path;
  drop_unit(u);
  fatal(error_write, failure("write failed", unit, path, error));
}

void flush_console_output() {
  Unit& out = registry()[console_output];
  if (std::fflush(out.file) != 0) write_failed(out, console_output, errno != 0 ? errno : EIO);
}

// The file a name leads to; false when the name holds a NUL (the system would take another
// name) or nothing is there.
bool stat_name(std::string_view file_name, struct stat& st) {
  const std::string name(trimmed(file_name));
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  return ::stat(name.c_str(), &st) == 0;
}

}  // namespace

std::string_view trimmed(std::string_view field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return field.substr(0, n);
}

bool file_exists(std::string_view file_name) {
  struct stat st {};
  return stat_name(file_name, st);
}

bool same_file(std::string_view first, std::string_view second) {
  struct stat a {
  }, b{};
  return stat_name(first, a) && stat_name(second, b) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool is_console_file(std::string_view file_name) {
  struct stat named {};
  if (!stat_name(file_name, named)) return false;
  // Devices have no place in them that one writer could overwrite for another.
  if (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode)) return false;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat console {};
    if (::fstat(fd, &console) == 0 && console.st_dev == named.st_dev &&
        console.st_ino == named.st_ino) {
      return true;
    }
  }
  return false;
}

void open_read(int unit, std::string_view file_name) {
  Unit& u = unit_at(unit);
  if (is_console(unit)) fatal(error_unit, "unit " + std::to_string(unit) + " is the console");
  close(unit);
  std::string name = system_name(unit, file_name);
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) open_failed(unit, name, errno);
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    open_failed(unit, name, EISDIR);
  }
  u = Unit{f, Mode::reading, absolute_path(name), false, {}};
  u.serial = ++last_serial;
}

namespace {

// Opens the file for writing as unit, with the flags of open(2) given.
void open_for_writing(int unit, std::string_view file_name, int flags) {
  Unit& u = unit_at(unit);
  if (is_console(unit)) fatal(error_unit, "unit " + std::to_string(unit) + " is the console");
  close(unit);
  std::string name = system_name(unit, file_name);
  int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    fatal(error_open, failure("cannot create file", unit, absolute_path(name), EEXIST) +
                          " (a file or a link of that name is in the way; it is left as it is)");
  }
  if (fd < 0) open_failed(unit, name, errno);
  struct stat st {};
  // A new file has nothing to cut.
  bool regular = (flags & O_EXCL) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    int error = errno;
    ::close(fd);
    open_failed(unit, name, error);
  }
  std::setvbuf(f, write_buffers[unit], _IOFBF, write_buffer_size);
  u = Unit{f, Mode::writing, absolute_path(name), regular, {}};
  u.serial = ++last_serial;
}

}  // namespace

void open_write(int unit, std::string_view file_name) {
  // No O_TRUNC: an existing file keeps its contents until the first record is written.
  open_for_writing(unit, file_name, O_WRONLY | O_CREAT | O_CLOEXEC);
}

void open_write_new(int unit, std::string_view file_name) {
  // With O_EXCL the system refuses any final link, even a dangling one, and the test for the name
  // and the creation are one step, so nothing that appears in between is ever written over.
  // O_NOFOLLOW says the same for the links once more, for systems that read O_EXCL loosely.
  open_for_writing(unit, file_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
}

void close(int unit) {
  Unit& u = unit_at(unit);
  if (u.mode == Mode::closed) return;
  std::string path = u.path;
  int error = close_unit(u);
  if (error != 0) fatal(error_write, failure("write failed", unit, path, error));
}

void close_all() {
  std::string condition;
  if (!detail::close_all_quietly(condition)) fatal(error_write, condition);
}

void discard_all() {
  for (Unit& u : registry()) {
    if (u.mode != Mode::closed) drop_unit(u);
  }
}

bool detail::close_all_quietly(std::string& condition) {
  bool all_closed = true;
  auto& units = registry();
  for (int unit = 0; unit <= max_unit; ++unit) {
    Unit& u = units[static_cast<std::size_t>(unit)];
    if (u.mode == Mode::closed) continue;
    std::string path = u.path;
    int error = close_unit(u);
    if (error != 0 && all_closed) {
      all_closed = false;
      condition = failure("write failed", unit, path, error);
    }
  }
  return all_closed;
}

std::string_view unit_path(int unit) { return unit_at(unit).path; }

std::uint64_t open_serial(int unit) { return unit_at(unit).serial; }

void write_record(int unit, std::string_view record) {
  Unit& u = unit_at(unit);
  if (u.mode != Mode::writing) {
    fatal(error_unit, "unit " + std::to_string(unit) + " is not open for writing");
  }
  if (u.cut_pending) {
    // The former contents end where the first record written ends.
    u.cut_pending = false;
    if (::ftruncate(::fileno(u.file), 0) != 0) write_failed(u, unit, errno);
  }
  bool written = TEXTIO_FWRITE(record.data(), 1, record.size(), u.file) == record.size();
  written = written && TEXTIO_PUTC('\n', u.file) != EOF;
  if (!written) write_failed(u, unit, errno != 0 ? errno : EIO);
}

bool read_record(int unit, std::string_view& line) {
  Unit& u = unit_at(unit);
  if (u.mode != Mode::reading) {
    fatal(error_unit, "unit " + std::to_string(unit) + " is not open for reading");
  }
  // Whoever reads the console may be waiting for an answer to what was just written: a program
  // that drives the tool through pipes sees the prompt only once it leaves the buffer.
  if (unit == console_input) flush_console_output();
  u.line.clear();
  int c = 0;
  bool any = false, cut = false;
  while ((c = TEXTIO_GETC(u.file)) != EOF) {
    any = true;
    if (c == '\n') break;
    // A file without line ends (a device such as /dev/zero) must not be taken into memory
    // without end. One character past the limit is kept: it may be the carriage return of a
    // record of just the longest length.
    if (u.line.size() > max_record_length) {
      cut = true;
      break;
    }
    u.line.push_back(static_cast<char>(c));
  }
  if (c == EOF && std::ferror(u.file)) {
    int error = errno != 0 ? errno : EIO;
    fatal(error_read, failure("read failed", unit, u.path, error));
  }
  if (!any) return false;
  // A carriage return just before the line end belongs to the line end.
  if (!cut && !u.line.empty() && u.line.back() == '\r') u.line.pop_back();
  if (u.line.size() > max_record_length) {
    fatal(error_record_length, "record longer than " + std::to_string(max_record_length) +
                                   " characters, " + describe(unit, u.path));
  }
  line = u.line;
  return true;
}

}  // namespace textio
