// The command line of kolbix-variogram: the parameter file, the data, the variogram and its table.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "api/parameter_file.h"
#include "subs/version.h"
#include "textio/textio.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace fs = std::filesystem;
namespace {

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

struct Failure {
  std::string message;
  int status;
};

Failure usage_error(const std::string& what) {
  return {what + " (see kolbix-variogram --help)", 2};
}

// The parameter file's name; empty after --help or --version.
std::string parse(std::span<const std::string> args, std::ostream& out, bool& done) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (const std::string& a : args) {
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      out << usage_text;
      done = true;
      return {};
    } else if (a == "--version") {
      out << "kolbix-variogram " << subs::version_text << "\n";
      done = true;
      return {};
    } else {
      throw usage_error("unknown option '" + a + "'");
    }
  }
  if (positional.size() > 1)
    throw usage_error("one parameter file at a time, not " + positional[1]);
  return positional.empty() ? std::string() : positional[0];
}

// Whether two names lead to the same file, or would once written.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code code;
  return fs::equivalent(a, b, code) ||
         fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

std::string reason(const std::system_error& e) { return e.code().message(); }

// "nugget 0.3 + spherical 0.7 (30, 15, 15)", the fitted model in one line.
std::string model_text(const subs::Model& model) {
  constexpr const char* types[] = {"", "spherical", "exponential", "gaussian", "power",
                                   "hole effect"};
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
    if (s.azimuth != 0.0f || s.dip != 0.0f || s.rake != 0.0f) {
      append(" at ", s.azimuth);
      append(", ", s.dip);
      append(", ", s.rake);
    }
  }
  return text;
}

int compute(const std::string& parameter_file, std::ostream& out) {
  Parameters parameters;
  try {
    parameters = read_parameters(parameter_file);
  } catch (const std::system_error& e) {
    throw Failure{"cannot read " + parameter_file + ": " + reason(e), 1};
  } catch (const subs::ParameterFileError& e) {
    throw Failure{e.what(), 1};
  }

  for (const std::string& input : {parameter_file, parameters.data_file}) {
    if (same_file(parameters.table_file, input)) {
      throw Failure{"the table " + parameters.table_file + " would overwrite its input", 1};
    }
  }
  if (textio::is_console_file(parameters.table_file)) {
    throw Failure{"the table " + parameters.table_file +
                      " is where the console output goes: choose another name",
                  1};
  }
  if (parameters.fit) {
    // Neither file of the fit may overwrite an input or the variogram's table, nor one another.
    const FitBlock& fit = *parameters.fit;
    const std::pair<const char*, const std::string*> outputs[] = {
        {"the fitted model's parameter file ", &fit.parameter_file},
        {"the fitted model's table ", &fit.table_file}};
    for (const auto& [what, name] : outputs) {
      for (const std::string& other : {parameter_file, parameters.data_file, parameters.table_file}) {
        if (same_file(*name, other)) {
          throw Failure{std::string(what) + *name + " would overwrite " + other, 1};
        }
      }
      if (textio::is_console_file(*name)) {
        throw Failure{std::string(what) + *name +
                          " is where the console output goes: choose another name",
                      1};
      }
    }
    if (same_file(fit.parameter_file, fit.table_file)) {
      throw Failure{"the fitted model's parameter file and its table are both " +
                        fit.parameter_file,
                    1};
    }
  }

  DataSet data;
  try {
    data = read_data(parameters.data_file, parameters);
  } catch (const std::system_error& e) {
    throw Failure{"cannot read " + parameters.data_file + ": " + reason(e), 1};
  } catch (const DataFileError& e) {
    throw Failure{e.what(), 1};
  }
  const std::int64_t left_out = data.missing + data.trimmed;
  if (data.size() == 0) {
    throw Failure{"no data in " + parameters.data_file + ": " + std::to_string(data.rows) +
                      " rows, " + std::to_string(data.missing) + " with a missing value, " +
                      std::to_string(data.trimmed) + " outside the trimming limits",
                  1};
  }

  subs::ExperimentalVariogram result;
  try {
    const subs::LagBins bins =
        subs::LagBins::regular(parameters.nlag, parameters.lag, parameters.lag_tolerance);
    result =
        subs::experimental_variogram(data.x, data.y, data.z, data.values, parameters.directions,
                                     bins, parameters.measure, data.second_values, 0);
  } catch (const std::invalid_argument& e) {
    throw Failure{parameter_file + ": " + e.what(), 1};
  }

  try {
    write_file_whole(parameters.table_file, table_text(parameters, result));
  } catch (const std::runtime_error& e) {
    throw Failure{e.what(), 1};
  }
  std::optional<subs::FitResult> fit;
  if (parameters.fit) {
    try {
      fit = fit_variogram(parameters, result);
      write_file_whole(parameters.fit->parameter_file, kolbix_parameter_text(parameters, *fit));
    } catch (const std::invalid_argument& e) {
      throw Failure{parameter_file + ": line " + std::to_string(parameters.fit->line) +
                        ": the fit: " + e.what(),
                    1};
    } catch (const std::runtime_error& e) {
      throw Failure{e.what(), 1};
    }
  }
  out << "kolbix-variogram: " << data.size() << " data of " << parameters.data_file;
  if (left_out > 0) {
    out << " (" << left_out << " left out: " << data.missing << " missing, " << data.trimmed
        << " outside the trimming limits)";
  }
  out << "\n";
  out << "kolbix-variogram: " << measure_name(parameters.measure) << " of "
      << parameters.directions.size()
      << (parameters.directions.size() == 1 ? " direction" : " directions") << " and "
      << parameters.nlag << " lags in " << parameters.table_file << "\n";
  if (fit) {
    out << "kolbix-variogram: fitted " << model_text(fit->model) << " to " << fit->bins
        << " lags (weighting " << weighting_name(parameters.fit->spec.weighting) << ", "
        << (fit->converged ? "converged" : "not converged: " + fit->reason) << ")";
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

int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    bool done = false;
    std::string parameter_file = parse(arguments, out, done);
    if (done) return 0;
    if (parameter_file.empty()) {
      parameter_file = default_parameter_file;
      std::error_code code;
      if (!fs::exists(fs::symlink_status(parameter_file, code))) {
        try {
          write_blank_parameter_file(parameter_file);
        } catch (const std::system_error& e) {
          throw Failure{"cannot write the blank " + parameter_file + ": " + reason(e), 1};
        }
        out << "kolbix-variogram: no " << parameter_file << " here: wrote a blank one to edit, "
            << "reading " << example_data_file << "\n";
        return 0;
      }
    }
    return compute(parameter_file, out);
  } catch (const Failure& failure) {
    err << "kolbix-variogram: " << failure.message << "\n";
    return failure.status;
  }
}

}  // namespace kolbix_variogram
