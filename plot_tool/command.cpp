// The command line of kolbix-plot: options, the inputs, and writing the picture so that no
// half-written file is ever left under the output name.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "plot_tool/plot_tool.h"
#include "subs/version.h"
#include "textio/textio.h"

// Runs the program in one pass: run hands the arguments to parse, which fills Options, and draw
// then reads the inputs, writes the EPS and, if asked, has Ghostscript make a PNG from it. Each
// output is first made under a temporary name and put in place by rename, the EPS before the PNG
// is begun. Expected errors travel as a thrown Failure up to run, which prints the message and
// returns the status. The environment declared here is passed on to the Ghostscript process.
extern char** environ;

namespace kolbix_plot {
namespace fs = std::filesystem;
namespace {

constexpr const char* usage_text = R"(Usage: kolbix-plot [options] TABLE
       kolbix-plot [options] --parameters PARFILE [TABLE]

Draws a variogram table written by kolbix as a one-page EPS picture: the variogram against
distance, one curve per direction told apart by dash pattern and grey level, the sill (the
covariance at zero separation) as a thin grey line, axes with ticks and labels, a title and a
legend naming each direction.

Options:
  -p, --parameters FILE  the parameter file the table was made from: the legend then gives each
                         direction's azimuth, dip and lag and the title the model (nugget,
                         structures with their types and ranges). Without TABLE the table it
                         names is drawn (looked for from the current folder, then beside FILE).
  -d, --data FILE        an experimental variogram table written by kolbix-variogram, drawn
                         over the model's curves: each lag with pairs an unfilled circle in
                         the style of the model's direction of the same number, its area
                         growing with the number of pairs (the legend gives the most pairs)
  -o, --output FILE      the picture (default: the table's name with the extension .eps)
      --png              also a PNG beside the picture (same name, .png), made by Ghostscript
      --dpi N            resolution of the PNG in dots per inch (default 150)
      --title TEXT       this title instead of the one made from the table or the model
  -h, --help             this text
      --version          the version

Tables out of the ordinary:
  Fields of asterisks (values too wide for their column) and NaN or infinite distances or
  variogram values are left out: the curve has a gap there, and the legend counts them.
  The correlation column is not drawn, so NaN correlations (a sill of 0) change nothing.
  A value with no neighbour on its curve (one lag, or gaps on both sides) is drawn as a square;
  when every distance is 0 the distance axis runs from 0 to 1.
  Each direction has its own line style; after 24 directions the styles repeat, and the legend
  names the first 16 directions (fewer when a long title leaves no room) and counts the others.
  A power model has no sill: no sill line is drawn (with the parameter file, the legend says
  so). Without it, a sill more than three times the largest variogram value is left out too and
  named in the legend, so that the curves are not flattened.
  The distance axis starts at 0, or below it for negative distances. A title of more than six
  lines is cut after the sixth, which ends in "...".
  The table's first line of a direction is the value at distance 0. The curves start at the
  near-origin line; with the parameter file at the nugget effect at least, since the near-origin
  point of a short lag lies inside the zero-separation threshold and shows no nugget. A jump at
  the origin is marked by a dot (the value at 0) and a circle (where the curves start).

The data over the model:
  A lag without pairs is not drawn; nor is one whose distance or value shows asterisks or NaN
  (the legend counts those). The axes cover the model's values and the data's. The smallest
  circles keep a size that shows, however few their pairs. When the data has more directions
  than the model's table, or (with the parameter file) a direction whose azimuth or dip is not
  that of the model's direction of its number, or holds a covariance or a correlogram, one line
  on the error output says so and the picture is drawn all the same (status 0). Directions are
  compared as lines: azimuth 0 and 180 are one direction, and the header's 0.01 degree rounding
  is no difference. A data direction without a model curve is named in the legend from its
  header.

Exit status: 0 when the picture is written; 1 when an input is missing, unreadable or malformed
(one line on the error output, with the line number of a line that is not a table line, in the
model's table or the data's), when the picture cannot be written, when the PNG cannot be made,
or when memory runs out; 2 for a wrong command line.

The picture is written to a temporary file beside it and renamed when complete; a link is
followed and the file it leads to replaced. A character device or a FIFO is written through
instead, and stays (its temporary file is made in TMPDIR). The file of the console output is
refused, and so are block devices and sockets. The PNG is put in place the same way. Neither
may overwrite an input (the data table is one), nor the PNG the picture. A run ended by SIGINT,
SIGTERM or SIGHUP removes its temporary files.
)";

struct Options {
  std::string table, parameters, data, output, title;
  bool has_title = false;
  bool png = false;
  int dpi = 150;
};

// A failure that ends the run with one line on the error output.
struct Failure {
  std::string message;
  // run returns this as the exit status: 2 from usage_error, 1 from the other places that build a
  // Failure.
  int status;
};

// Only builds the Failure; the caller has to throw it.
Failure usage_error(const std::string& what) {
  return {what + " (see kolbix-plot --help)", 2};
}

// The options; true when the run should go on (not --help or --version).
bool parse(std::span<const std::string> args, Options& o, std::ostream& out) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    std::string name = a, value;
    bool has_value = false;
    if (a.starts_with("--")) {
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        has_value = true;
      }
    }
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= args.size()) throw usage_error("option " + name + " needs a value");
      return args[++i];
    };
    auto no_value = [&] {
      if (has_value) throw usage_error("option " + name + " takes no value");
    };
    if (name == "-h" || name == "--help") {
      no_value();
      out << usage_text;
      return false;
    } else if (name == "--version") {
      no_value();
      out << "kolbix-plot " << subs::version_text << "\n";
      return false;
    } else if (name == "-p" || name == "--parameters") {
      o.parameters = take();
    } else if (name == "-d" || name == "--data") {
      o.data = take();
    } else if (name == "-o" || name == "--output") {
      o.output = take();
    } else if (name == "--title") {
      o.title = take();
      o.has_title = true;
    } else if (name == "--png") {
      no_value();
      o.png = true;
    } else if (name == "--dpi") {
      const std::string v = take();
      const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), o.dpi);
      if (error != std::errc() || end != v.data() + v.size() || o.dpi < 10 || o.dpi > 2400) {
        throw usage_error("--dpi wants a whole number from 10 to 2400, not '" + v + "'");
      }
    } else {
      throw usage_error("unknown option '" + a + "'");
    }
  }
  if (positional.size() > 1) throw usage_error("one table at a time, not " + positional[1]);
  if (!positional.empty()) o.table = positional[0];
  if (o.table.empty() && o.parameters.empty()) {
    throw usage_error("no table given");
  }
  return true;
}

// The name with its extension replaced (or added).
std::string with_extension(const std::string& name, const char* extension) {
  // Only the last extension is replaced: "out/a.b.var" becomes "out/a.b.eps", and "t" becomes
  // "t.eps".
  return fs::path(name).replace_extension(extension).string();
}

// Whether two names lead to the same file. Not textio::same_file: that one drops trailing blanks,
// as befits a name read from a fixed-width field, while these names come verbatim from the
// command line, where "t.var " and "t.var" are two files.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code code;
  // equivalent sees through links but needs existing files, and with an error code it returns
  // false instead of throwing. Comparing the normalized names also matches "./t.eps" with "t.eps"
  // when neither exists yet.
  return fs::equivalent(a, b, code) ||
         fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// Where a finished file goes. A rename replaces whatever has the name, so only a regular file
// (or nothing) is renamed over; a character device or FIFO is written through instead, and a
// link is followed to the file it leads to, which is replaced while the link stays.
struct Destination {
  std::string name;      // as it was given: messages name it
  std::string path;      // where the temporary goes beside and is renamed to
  bool through = false;  // a character device or FIFO
};

Destination destination_of(const std::string& name, const std::string& what) {
  Destination d{name, name, false};
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return d;  // a new file (or a link that leads nowhere)
  // Written through, the console's file would mix the picture with the run's own lines; renamed
  // over, it would take them where nobody looks.
  if (textio::is_console_file(name)) {
    throw Failure{"the " + what + " " + name + " is where the console output goes", 1};
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    d.through = true;
  } else if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
    throw Failure{"cannot write " + name + ": not a regular file, character device or FIFO", 1};
  } else if (struct stat link {}; ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code code;
    const fs::path target = fs::canonical(name, code);
    if (!code) d.path = target.string();
  }
  // A folder stays as it is: renaming a file over it fails.
  return d;
}

// A new, empty file beside a destination, only ours: removed when it goes out of scope unless
// it was renamed into place, and by a signal that ends the run before. One for a device or FIFO
// is never renamed and goes to the folder of temporary files: beside /dev/null or /dev/fd/3 no
// file can be made.
class Temporary {
 public:
  explicit Temporary(const Destination& d) {
    const fs::path target(d.path);
    std::error_code code;
    const fs::path folder = d.through                ? fs::temp_directory_path(code)
                            : target.has_parent_path() ? target.parent_path()
                                                       : fs::path(".");
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    name_ = (folder / hidden).string();
    const SignalsHeld held;  // made and held as one step
    const int fd = ::mkstemp(name_.data());
    if (fd < 0) {
      const int error = errno;
      throw Failure{"cannot write " + d.name + ": " + std::strerror(error), 1};
    }
    slot_ = hold_temporary(name_);
    // mkstemp makes the file private; the picture gets the mode any new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (!placed_) std::remove(name_.c_str());
    release_temporary(slot_);
  }
  const std::string& name() const { return name_; }
  // Renamed into place: nothing of that name is ours any more.
  void placed() {
    placed_ = true;
    release_temporary(slot_);
    slot_ = -1;
  }

 private:
  std::string name_;
  int slot_ = -1;
  bool placed_ = false;
};

// The span of writing a picture to its temporary file: textio's endings come back as exceptions,
// and on the way out, however the write ended, the previous end handler is back; unless the
// picture was complete, the units are dropped as well.
class PictureWrite {
 public:
  PictureWrite() : previous_(textio::set_end_handler(textio::throw_ending)) {}
  PictureWrite(const PictureWrite&) = delete;
  PictureWrite& operator=(const PictureWrite&) = delete;
  ~PictureWrite() {
    if (!complete_) textio::discard_all();
    textio::set_end_handler(previous_);
  }
  void complete() { complete_ = true; }

 private:
  textio::EndHandler previous_;
  bool complete_ = false;
};

// The contents of a file written through a character device or FIFO (opened as it is, never
// created or cut); the file itself stays.
void write_through(const std::string& from, const std::string& to) {
  auto failure = [&](int error) {
    return Failure{"cannot write " + to + ": " + std::strerror(error), 1};
  };
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw failure(errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    throw failure(error);
  }
  struct stat st {};
  if (::fstat(out, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // Replaced by a file since it was looked at: a file is never written in place.
    ::close(in);
    ::close(out);
    throw Failure{"cannot write " + to + ": it changed while the picture was made", 1};
  }
  int error = 0;
  char buffer[1 << 16];
  while (error == 0) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
  }
  ::close(in);
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) throw failure(error);
}

void put_in_place(Temporary& temporary, const Destination& d) {
  if (d.through) {
    write_through(temporary.name(), d.name);
    return;  // the temporary goes when it goes out of scope
  }
  if (std::rename(temporary.name().c_str(), d.path.c_str()) != 0) {
    const int error = errno;
    throw Failure{"cannot write " + d.name + ": " + std::strerror(error), 1};
  }
  temporary.placed();
}

// Ghostscript on PATH, or an empty path.
std::string find_ghostscript() {
  // An unset PATH is treated as an empty one, which yields no folders. An empty entry between two
  // colons stands for the current folder, as in the shell.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "gs";
    // Folders usually carry the execute permission too, so access alone would accept a folder
    // named gs.
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) {
      return candidate.string();
    }
  }
  return {};
}

// Runs Ghostscript on the picture into a PNG, quietly; the exit status, or -1 when it could not
// be started.
int run_ghostscript(const std::string& gs, const std::string& eps, const std::string& png,
                    int dpi) {
  std::vector<std::string> args = {
      gs,          "-q",           "-dSAFER",  "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
      "-sDEVICE=pnggray", "-r" + std::to_string(dpi), "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4", "-sOutputFile=" + png, "-f", eps};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int started = 0;
  {
    // Started and held as one step; Ghostscript itself starts with the signals of the caller.
    const SignalsHeld held;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &held.previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    started = ::posix_spawn(&pid, gs.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started == 0) hold_child(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  int waited = 0;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  release_child();
  if (waited < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The table a parameter file names: as the tool would find it from the current folder, else
// beside the parameter file.
std::string table_of(const subs::ParameterFile& parameters, const std::string& parameter_file) {
  const fs::path named(parameters.table_file);
  std::error_code code;
  // An absolute name is taken as it stands. When a relative one is found in neither place, it is
  // returned unchanged, so a read error shows it as the parameter file has it.
  if (named.is_relative() && !fs::exists(named, code)) {
    const fs::path beside = fs::path(parameter_file).parent_path() / named;
    if (fs::exists(beside, code)) return beside.string();
  }
  return named.string();
}

int draw(const Options& o, std::ostream& out, std::ostream& err) {
  std::optional<subs::ParameterFile> parameters;
  if (!o.parameters.empty()) {
    try {
      parameters = subs::read_parameter_file(o.parameters);
    } catch (const std::system_error& e) {
      throw Failure{"cannot read " + o.parameters + ": " + e.code().message(), 1};
    } catch (const std::bad_alloc&) {
      throw Failure{"out of memory reading " + o.parameters, 1};
    } catch (const std::exception& e) {
      throw Failure{e.what(), 1};
    }
  }
  const std::string table_name = o.table.empty() ? table_of(*parameters, o.parameters) : o.table;
  Table table;
  try {
    table = read_table(table_name);
  } catch (const TableError& e) {
    throw Failure{e.what(), 1};
  } catch (const std::bad_alloc&) {
    throw Failure{"out of memory reading " + table_name, 1};
  }

  std::optional<DataTable> data;
  if (!o.data.empty()) {
    try {
      data = read_data_table(o.data);
    } catch (const TableError& e) {
      throw Failure{e.what(), 1};
    } catch (const std::bad_alloc&) {
      throw Failure{"out of memory reading " + o.data, 1};
    }
  }

  Annotation annotation = parameters ? model_annotation(*parameters, o.parameters, table_name)
                                     : table_annotation(table_name);
  if (parameters && parameters->directions.size() != table.directions.size()) {
    err << "kolbix-plot: warning: " << table_name << " has " << table.directions.size()
        << " directions, " << o.parameters << " " << parameters->directions.size() << "\n";
  }
  if (data) {
    const std::span<const subs::Direction> model_directions =
        parameters ? std::span<const subs::Direction>(parameters->directions)
                   : std::span<const subs::Direction>();
    for (const std::string& line :
         data_warnings(*data, o.data, table, table_name, model_directions, o.parameters)) {
      err << "kolbix-plot: warning: " << line << "\n";
    }
    const std::string data_file = "data " + fs::path(o.data).filename().string();
    annotation.subtitle += annotation.subtitle.empty() ? data_file : ", " + data_file;
  }
  if (o.has_title) annotation.title = o.title;

  const std::string output = o.output.empty() ? with_extension(table_name, ".eps") : o.output;
  const std::string png = o.png ? with_extension(output, ".png") : std::string();
  for (const std::string& input : {table_name, o.parameters, o.data}) {
    if (input.empty()) continue;
    if (same_file(output, input)) {
      throw Failure{"the picture " + output + " would overwrite its input", 1};
    }
    if (o.png && same_file(png, input)) {
      throw Failure{"the PNG " + png + " would overwrite its input", 1};
    }
  }
  if (o.png && same_file(png, output)) {
    throw Failure{"the PNG " + png + " would overwrite the picture", 1};
  }
  const Destination picture = destination_of(output, "picture");
  const std::optional<Destination> png_place =
      o.png ? std::optional(destination_of(png, "PNG")) : std::nullopt;

  const DataTable* shown_data = data ? &*data : nullptr;
  const Frame frame = frame_for(table, annotation, shown_data);
  Temporary temporary(picture);
  {
    PictureWrite writing;
    try {
      write_picture(table, annotation, frame, temporary.name(), shown_data);
    } catch (const textio::Ending& ending) {
      throw Failure{"cannot write " + output + ": " + ending.line, 1};
    }
    writing.complete();
  }
  put_in_place(temporary, picture);
  out << "kolbix-plot: picture in " << output << "\n";

  if (png_place) {
    const std::string gs = find_ghostscript();
    if (gs.empty()) {
      throw Failure{"no PNG: Ghostscript (gs) is not installed; the picture is in " + output, 1};
    }
    // A picture written through a device or FIFO cannot be read back: its temporary can.
    const std::string eps = picture.through ? temporary.name() : output;
    Temporary temporary_png(*png_place);
    const int status = run_ghostscript(gs, eps, temporary_png.name(), o.dpi);
    if (status != 0) {
      throw Failure{"no PNG: Ghostscript " +
                        (status < 0 ? std::string("could not be started")
                                    : "failed with status " + std::to_string(status)) +
                        " on " + output,
                    1};
    }
    put_in_place(temporary_png, *png_place);
    out << "kolbix-plot: PNG in " << png << "\n";
  }
  return 0;
}

}  // namespace

int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    Options options;
    if (!parse(arguments, options, out)) return 0;
    return draw(options, out, err);
  } catch (const Failure& failure) {
    err << "kolbix-plot: " << failure.message << "\n";
    return failure.status;
  } catch (const std::bad_alloc&) {
    // The temporary file went with the unwinding; a line needs no more memory than the stream's.
    err << "kolbix-plot: out of memory\n";
    return 1;
  }
}

}  // namespace kolbix_plot
