// The command line of kolbix-variogram: the parameter file, the data, the variogram and its table.
#include <cstdio>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "console/command_line.h"
#include "console/data_file.h"
#include "console/whole_file.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

using kolbix_console::check_not_console;
using kolbix_console::check_output;
using kolbix_console::Failure;
using kolbix_console::no_data;
using kolbix_console::read_input;
using kolbix_console::same_file;
using kolbix_console::write_output;

// Turns one parameter file into a variogram table and, when asked, into a kolbix parameter file of
// a fitted model. run passes the command line to the shared console runner together with the
// program description and a callback into compute. compute reads the parameters, refuses clashing
// output names, reads the data, computes the variogram, writes the table, fits, and reports on the
// console last. Problems leave it as thrown Failure values holding a message and the number 1, so
// it returns only after complete success.
constexpr const char* usage_text = R"(Usage: kolbix-variogram [PARAMETER_FILE]

Computes the experimental variogram of a data file along a list of directions and lags, and
writes it as a plain-text table: per direction a header line, then one line per lag with the
lag number, the mean distance of its pairs, the measure, the number of pairs and the means of
the pairs' tail and head values. Lags without pairs show NaN.

Without PARAMETER_FILE kolbix-variogram reads kolbix-variogram.par; when that file does not
exist, it writes it as a blank parameter file to edit (reading kolbix-variogram.dat), and stops.

The parameter file: free text up to a line that begins with START, then
  the data file name
  x y z var                      columns of the coordinates (0: none) and of the variable
  tmin tmax                      values outside [tmin, tmax) leave their datum out
  nlag lag lag_tolerance         lags; a tolerance below 0 is half the lag
  ndir                           number of directions
  azm atol dip dtol bandh bandv  one line per direction: azimuth, dip and their
                                 tolerances in degrees, horizontal and vertical bandwidths
  measure second                 1 semivariogram, 2 robust, 3 covariance, 4 correlogram,
                                 5 cross-semivariogram with the second variable's column
  the table file name
and, to fit a model, a block that begins with a digit on the next line (files without it, or
with a note there, read as before):
  fit                            0 no fit (nothing more is read), 1 fit
  the kolbix parameter file      written with the fitted model
  its table file name            what kolbix writes when run on it
  weighting                      0 none, 1 pairs, 2 pairs / h^2, 3 pairs / model^2
  nst c0                         the starting model, 1 to 4 structures, as kolbix reads it
  free                           c0: 0 fixed, 1 free
  it cc ang1 ang2 ang3           per structure: type 1 to 5, contribution, angles
  free free free free            cc ang1 ang2 ang3
  a_hmax a_hmin a_vert           ranges
  free free free                 a_hmax a_hmin a_vert
The kolbix parameter file names the variogram's directions, lag and nlag: kolbix tabulates
the fitted model along them and kolbix-plot --parameters draws it, as they stand.
Values are separated by blanks or commas; whatever follows the last value of a line is a
comment.

The data file: one header line of column names, then one datum per line, its columns
separated by commas or by blanks. An empty field, NA or NaN is a missing value: its datum is
left out, as is one whose value (or second value) lies outside the trimming limits.

Options:
  -h, --help     this text
      --version  the version

Exit status: 0 when the table (or the blank parameter file) is written, and the fitted model's
parameter file when one is asked for; 1 when the parameter file or the data file is missing,
unreadable or malformed (one line on the error output naming the file and the line), when
there is nothing to fit, or when a file cannot be written; 2 for a wrong command line.
The table is written to a temporary file beside it and renamed when complete.
)";

// The blank text is passed as a function, not a string, so it is built only if it is called for.
constexpr kolbix_console::Program program = {"kolbix-variogram", usage_text, default_parameter_file,
                                             example_data_file, &blank_parameter_text};

// "nugget 0.3 + spherical 0.7 (30, 15, 15)", the fitted model in one line.
std::string model_text(const subs::Model& model) {
  // Indexed by the numeric value of the structure type. Types count from 1, so the empty entry
  // fills slot 0, and the order must follow the type numbers: 4 gives "power". A type above 5
  // would read past the end, so a new type needs its name here.
  constexpr const char* types[] = {"", "spherical", "exponential", "gaussian", "power",
                                   "hole effect"};
  // Five significant digits are for reading only: 0.123456 shows as 0.12346. The parameter file
  // gets its values from kolbix_parameter_text, which keeps enough digits to restore the same
  // 32-bit real.
  const auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", static_cast<double>(v));
    return std::string(text);
  };
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
  std::string text = "nugget ";
  text += number(model.nugget());
  const auto append = [&text, &number](const char* before, float value) {
    text += before;
    text += number(value);
  };
  for (const subs::Structure& s : model.structures()) {
    text += " + ";
    text += types[static_cast<int>(s.type)];
    append(" ", s.contribution);
    append(" (", s.range_major);
    append(", ", s.range_minor);
    append(", ", s.range_vertical);
    text += ")";
    // The angles are left out only when all three are zero; one nonzero angle prints the three
    // together, so azimuth 30 alone gives " at 30, 0, 0" and the position still tells which is
    // which.
    if (s.azimuth != 0.0f || s.dip != 0.0f || s.rake != 0.0f) {
      append(" at ", s.azimuth);
      append(", ", s.dip);
      append(", ", s.rake);
    }
  }
  return text;
}

int compute(const std::string& parameter_file, std::ostream& out) {
  const Parameters parameters =
      read_input(parameter_file, [&] { return read_parameters(parameter_file); });
  // Output names are checked before the data file is read, so a clash ends the run before any
  // computing and before anything is written.
  check_output("the table", parameters.table_file, {parameter_file, parameters.data_file});
  if (parameters.fit) {
    // Neither file of the fit may overwrite an input or the variogram's table, nor one another.
    const FitBlock& fit = *parameters.fit;
    // Pointers into the fit block, which lives in parameters for the whole function, so no name is
    // copied here.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"the fitted model's parameter file", &fit.parameter_file},
        {"the fitted model's table", &fit.table_file}};
    // Each of the two names is held against the three files already in play, six comparisons in
    // all. The second name is not written by this run but by a later kolbix run on the fitted
    // parameter file, and a clash there would destroy the same files.
    for (const auto& [what, name] : outputs) {
      for (const std::string& other : {parameter_file, parameters.data_file, parameters.table_file}) {
        if (same_file(*name, other)) {
          throw Failure{std::string(what) + " " + *name + " would overwrite " + other, 1};
        }
      }
      check_not_console(what, *name);
    }
    // The loop above compares the two names with earlier files only, so their own clash needs this
    // separate test. Otherwise kolbix would write its table over the parameter file it was run on.
    if (same_file(fit.parameter_file, fit.table_file)) {
      throw Failure{"the fitted model's parameter file and its table are both " +
                        fit.parameter_file,
                    1};
    }
  }

  const kolbix_console::DataSet data = read_input(parameters.data_file, [&] {
    return kolbix_console::read_data(parameters.data_file,
                                     {parameters.columns, parameters.tmin, parameters.tmax});
  });
  // With no datum left there is nothing to pair. The counts of rows, missing and trimmed data go
  // into the failure so that the user can tell an empty file from limits that cut everything.
  if (data.size() == 0) {
    throw no_data(parameters.data_file, data.rows, data.missing, data.trimmed);
  }

  // Declared outside the try block because the table and the fit both use it afterwards.
  subs::ExperimentalVariogram result;
  try {
    const subs::LagBins bins =
        subs::LagBins::regular(parameters.nlag, parameters.lag, parameters.lag_tolerance);
    result =
        subs::experimental_variogram(data.x, data.y, data.z, data.values, parameters.directions,
                                     bins, parameters.measure, data.second_values, 0);
  } catch (const std::invalid_argument& e) {
    // The lags, directions and measure come from the parameter file, so a rejected argument is
    // reported under that file's name and not the data file's.
    throw Failure{parameter_file + ": " + e.what(), 1};
  }

  // The table goes out before the fit starts, so a fit that fails still leaves a complete
  // variogram to look at, although the run then ends with a Failure.
  write_output(parameters.table_file, table_text(parameters, result));
  // Stays empty when no fit is asked for; the report below tests it for that reason.
  std::optional<subs::FitResult> fit;
  if (parameters.fit) {
    try {
      fit = fit_variogram(parameters, result);
      kolbix_console::write_file_whole(parameters.fit->parameter_file,
                                       kolbix_parameter_text(parameters, *fit));
    } catch (const std::invalid_argument& e) {
      // A rejected argument is traced to the line kept in the fit block, since the starting model
      // and settings stand there.
      throw Failure{parameter_file + ": line " + std::to_string(parameters.fit->line) +
                        ": the fit: " + e.what(),
                    1};
    } catch (const std::runtime_error& e) {
      // Covers what is no fault of a parameter line, such as a build without model fitting. The
      // message passes on without a line number. std::invalid_argument is not a
      // std::runtime_error, so the two handlers do not overlap.
      throw Failure{e.what(), 1};
    }
  }
  // The report starts only after the files are written, so the names it prints belong to finished
  // output.
  data_line(out, program, data.size(), parameters.data_file, data.missing, data.trimmed);
  out << "kolbix-variogram: " << measure_name(parameters.measure) << " of "
      << parameters.directions.size()
      << (parameters.directions.size() == 1 ? " direction" : " directions") << " and "
      << parameters.nlag << " lags in " << parameters.table_file << "\n";
  if (fit) {
    out << "kolbix-variogram: fitted " << model_text(fit->model) << " to " << fit->bins
        << " lags (weighting " << weighting_name(parameters.fit->settings.weighting) << ", "
        << (fit->converged ? "converged" : "not converged: " + fit->reason) << ")";
    // The first entry opens the list and later ones follow a comma: two entries a and b give "; at
    // a bound: a, b", and an empty list adds nothing.
    for (std::size_t k = 0; k < fit->at_bounds.size(); ++k) {
      out << (k == 0 ? "; at a bound: " : ", ") << fit->at_bounds[k];
    }
    out << "\n";
    out << "kolbix-variogram: its kolbix parameter file is " << parameters.fit->parameter_file
        << ": kolbix " << parameters.fit->parameter_file << " writes its table "
        << parameters.fit->table_file << "\n";
  }
  return 0;
}

}  // namespace

// The callback holds out by reference and is called with the parameter file's name. compute never
// sees err: it throws, and leaves error output to the runner.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  return kolbix_console::run(program, arguments, out, err, [&out](const std::string& file) {
    return compute(file, out);
  });
}

}  // namespace kolbix_variogram
