// The command line of kolbix-simulate: the parameter file, the data, the simulation and its grid
// file.
#include <chrono>
#include <cmath>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/data_file.h"
#include "simulation_tool/simulation_tool.h"

namespace kolbix_simulate {
namespace {

using kolbix_console::check_output;
using kolbix_console::Failure;
using kolbix_console::read_input;

// Carries a simulation from the parameter file to the grid file. run gives the command line to the
// shared console code, which calls compute with the parameter file's name; compute reads the
// parameters and the data, sets aside the memory, simulates and writes. Input that cannot be used
// leaves as a Failure with its message and exit status. This text states the file format and the
// exit statuses, so it has to change with them.
constexpr const char* usage_text = R"(Usage: kolbix-simulate [PARAMETER_FILE]

Simulates equally likely realizations of a regular grid by sequential Gaussian simulation from
the data of a data file, and writes them as a plain-text grid file: one value per line, the
realizations one after the other, within each the nodes with x fastest, then y, then z.

Without PARAMETER_FILE kolbix-simulate reads kolbix-simulate.par; when that file does not exist,
it writes it as a blank parameter file to edit (reading kolbix-simulate.dat), and stops.

The parameter file: free text up to a line that begins with START, then
  the data file name
  x y z var weight               columns of the coordinates (0: none), the variable and the
                                 declustering weight (0: none)
  tmin tmax                      values outside [tmin, tmax) leave their datum out
  transform                      1: to normal scores and back; 0: the values are scores
  zmin zmax                      where the lower and upper tails end
  ltail ltpar                    lower tail: 0 constant, 1 linear, 2 power; its parameter
  utail utpar                    upper tail: 0, 1, 2 or 4 hyperbolic; its parameter
  nx xmn xsiz                    the grid along x: nodes, first node, spacing
  ny ymn ysiz                    along y
  nz zmn zsiz                    along z
  nsim seed                      number of realizations, seed
  ndmax nodmax                   nearest data and nearest simulated nodes used at a node
  noct                           data per octant (0: no limit)
  radius radius1 radius2         search radii: major, minor, vertical
  sang1 sang2 sang3              search angles: azimuth, dip, rake
  ktype path assign levels       0 simple, 1 ordinary kriging; 0 independent, 1 shared path;
                                 data 0 at their locations, 1 on their nearest nodes; levels
                                 of the multiple grid (1: none)
  nst c0                         the model of the normal scores, as kolbix reads it
  it cc ang1 ang2 ang3           per structure
  a_hmax a_hmin a_vert
  the grid file name
Values are separated by blanks or commas; whatever follows the last value of a line is a
comment. The data file is read as kolbix-variogram reads its own.

Options:
  -h, --help     this text
      --version  the version

While it runs, kolbix-simulate shows its progress on the error output when that is a terminal.
Exit status: 0 when the grid file (or the blank parameter file) is written; 1 when the
parameter file or the data file is missing, unreadable or malformed (one line on the error
output naming the file and the line), or when the grid file cannot be written; 2 for a wrong
command line. The grid file is written to a temporary file beside it and renamed when complete.
)";

// Gives the console code what it needs to act alone, with blank_parameter_text passed as a
// function to call when a blank file is to be written.
constexpr kolbix_console::Program program = {"kolbix-simulate", usage_text, default_parameter_file,
                                             example_data_file, &blank_parameter_text};

// The data the simulation takes, read by the console programs' data-file reader: the weights ride
// in its second variable's column, so the trimming limits are applied here, to the values alone.
struct Data {
  std::vector<double> x, y, z, values, weights;
  std::int64_t rows = 0, missing = 0, trimmed = 0;
};

// Keeps the data whose value lies within the trimming limits and counts the others. The vectors
// that are filled stay parallel: index i is the same datum in each.
Data read_data(const Parameters& parameters) {
  kolbix_console::DataSelection reading;  // no trimming limits
  reading.columns = {parameters.columns.x, parameters.columns.y, parameters.columns.z,
                     parameters.columns.variable, parameters.columns.weight};
  const kolbix_console::DataSet set = read_input(parameters.data_file, [&] {
    return kolbix_console::read_data(parameters.data_file, reading);
  });
  Data data;
  data.rows = set.rows;
  data.missing = set.missing;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const double value = set.values[i];
    // The lower limit is in and the upper one out, so a value equal to tmax is trimmed. Written as
    // a negation, the test also trims NaN, which fails both comparisons.
    if (!(value >= parameters.tmin && value < parameters.tmax)) {
      ++data.trimmed;
      continue;
    }
    data.x.push_back(set.x[i]);
    // Without a column y is filled with zeros, whereas z is left empty.
    data.y.push_back(set.y.empty() ? 0.0 : set.y[i]);
    if (!set.z.empty()) data.z.push_back(set.z[i]);
    data.values.push_back(value);
    // Without a weight column the vector stays empty, and the transform then gets no weights.
    if (parameters.columns.weight > 0) data.weights.push_back(set.second_values[i]);
  }
  return data;
}

// The progress line on the error output, redrawn in place.
class ProgressLine {
 public:
  // The clock starts here, so the object is made just before the simulation for the elapsed time
  // to be that of the run.
  ProgressLine(std::ostream& err, std::int64_t realizations)
      : err_(err), realizations_(realizations), start_(std::chrono::steady_clock::now()) {}
  void operator()(std::int64_t done, std::int64_t nodes_done, std::int64_t nodes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "kolbix-simulate: " +
                       progress_line(done, nodes_done, nodes, realizations_, seconds);
    // Taken before the padding, so that shown_ holds the length of the text alone. After a line of
    // 60 characters one of 55 gets 5 blanks, and the next is compared with 55.
    const std::size_t width = line.size();
    // Blanks over what a longer line before left.
    if (line.size() < shown_) line.append(shown_ - line.size(), ' ');
    shown_ = width;
    err_ << '\r' << line << std::flush;
  }
  // The line ends once the run does, so that what follows starts on a line of its own.
  ~ProgressLine() {
    // When no progress was ever shown there is no line to end, and nothing is printed.
    if (shown_ > 0) err_ << '\n' << std::flush;
  }

 private:
  std::ostream& err_;
  std::int64_t realizations_;
  std::chrono::steady_clock::time_point start_;
  std::size_t shown_ = 0;
};

// Does the whole run and returns 0, or throws. The messages to out come after the grid file is
// written, so they do not announce a file that failed.
int compute(const std::string& parameter_file, std::ostream& out, std::ostream& err,
            bool show_progress) {
  const Parameters parameters =
      read_input(parameter_file, [&] { return read_parameters(parameter_file); });
  // Checked against both input files before any work, so that an unusable name is found before a
  // long simulation and not after it.
  check_output("the grid file", parameters.grid_file, {parameter_file, parameters.data_file});

  Data data = read_data(parameters);
  // Reached when rows were missing or trimmed until none was left; the counts go into the message
  // to show which it was.
  if (data.values.empty()) {
    throw kolbix_console::no_data(parameters.data_file, data.rows, data.missing, data.trimmed);
  }

  const subs::Grid& grid = parameters.grid;
  // Multiplied as doubles because the product can exceed 64-bit integers: 3 million nodes along
  // each axis make 2.7e19, beyond their limit of about 9.2e18.
  const double nodes = static_cast<double>(grid.nx) * static_cast<double>(grid.ny) *
                       static_cast<double>(grid.nz);
  const double values = nodes * static_cast<double>(parameters.realizations);
  std::vector<float> realizations;
  try {
    // Above 1e12 floats, 4e12 bytes, the request is not even tried. This keeps the cast to
    // std::size_t in range and gives huge grids the same message as a failed allocation.
    if (values > 1.0e12) throw std::bad_alloc();
    realizations.resize(static_cast<std::size_t>(values));
  } catch (const std::bad_alloc&) {
    throw Failure{parameter_file + ": " + std::to_string(parameters.realizations) +
                      " realizations of " + std::to_string(static_cast<long long>(nodes)) +
                      " nodes do not fit in memory",
                  1};
  }

  subs::SimulationSummary summary;
  try {
    const subs::NeighbourSearch search(data.x, data.y, data.z, parameters.search,
                                       parameters.per_octant);
    // A copy, since parameters is const and the weights come from the data file. They are moved
    // out of data, which does not use them again.
    subs::ScoreTransform transform = parameters.transform;
    transform.weights = std::move(data.weights);
    // Declared inside the try block so that its destructor ends the progress line before a Failure
    // is reported or the closing messages are printed. It stands before progress, whose callback
    // refers to it.
    std::optional<ProgressLine> line;
    subs::SimulationProgress progress;
    if (show_progress) {
      line.emplace(err, parameters.realizations);
      progress = [&line](std::int64_t done, std::int64_t nodes_done, std::int64_t per) {
        (*line)(done, nodes_done, per);
      };
    }
    // The output vector must already have its full size: 4 realizations of 50 x 50 x 1 nodes take
    // 10000 values.
    summary = subs::simulate(parameters.model, search, data.values, transform, grid,
                             subs::GridWindow{}, parameters.options, 0, parameters.realizations,
                             realizations, 0, progress);
  } catch (const std::invalid_argument& e) {
    // The library's complaints about its arguments go back to what the parameter file says, so
    // they are reported under its name. Other exceptions pass through.
    throw Failure{parameter_file + ": " + e.what(), 1};
  }

  kolbix_console::write_output(parameters.grid_file, grid_text(realizations));
  kolbix_console::data_line(out, program, data.values.size(), parameters.data_file, data.missing,
                            data.trimmed);
  out << "kolbix-simulate: " << parameters.realizations
      << (parameters.realizations == 1 ? " realization" : " realizations") << " of " << grid.nx
      << " x " << grid.ny << " x " << grid.nz << " nodes in " << parameters.grid_file << "\n";
  // A notice and not a failure: the grid file is complete and the exit status stays 0.
  if (summary.fallback > 0) {
    out << "kolbix-simulate: " << summary.fallback
        << " nodes had a singular or ill-conditioned kriging system and were drawn from their "
           "neighbour of largest covariance alone (a small nugget avoids it)\n";
  }
  return 0;
}

}  // namespace

// The callback holds the streams by reference, which is enough because it is used only while the
// console code runs.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
        bool show_progress) {
  return kolbix_console::run(program, arguments, out, err, [&](const std::string& file) {
    return compute(file, out, err, show_progress);
  });
}

}  // namespace kolbix_simulate
