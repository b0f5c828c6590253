// Running an R script as the peer of a benchmark.
//
// The peer is a reference only: a benchmark that uses it first asks Rscript::available() and
// skips itself with one line when Rscript or the package is missing. The data go to R through
// binary files in a folder of the run's own under the temporary folder (removed with the object):
// write() puts a count and then each column as 64-bit reals, which R reads with
//   n <- readBin(con, "double", 1); x <- readBin(con, "double", n); ...
// and R writes its results with writeBin(as.double(...), con), read back with read(). The script
// times the peer call alone and prints the seconds first on its standard output, followed by any
// other numbers it reports, so that R's start-up, the package load and the data's reading are not
// counted. R and any BLAS it loads run on one thread (OMP_NUM_THREADS=1, OPENBLAS_NUM_THREADS=1).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bench {

class Rscript {
 public:
  // script: a file name in this folder (bench/), such as "gstat_variogram.R".
  explicit Rscript(std::string_view script)
      : folder_(std::filesystem::temp_directory_path() /
                ("kolbix_r_" + std::to_string(::getpid()) + "_" + std::to_string(serial()++))),
        script_(std::filesystem::path(__FILE__).parent_path() / script) {
    std::filesystem::create_directories(folder_);
  }
  ~Rscript() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Rscript(const Rscript&) = delete;
  Rscript& operator=(const Rscript&) = delete;

  // Whether Rscript runs and has the package (gstat by default).
  static bool available(std::string_view package = "gstat") {
    const std::string command = "Rscript -e 'quit(status = !requireNamespace(\"" +
                                std::string(package) + "\", quietly = TRUE))' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // A file of the run's folder, to name on the script's command line.
  std::string path(std::string_view name) const { return (folder_ / name).string(); }

  // Writes the columns, all of one length, to file `name` of the folder: the length, then each
  // column. False when the columns differ in length or the file could not be written.
  bool write(std::string_view name, std::initializer_list<std::span<const double>> columns) const {
    const std::size_t count = columns.size() == 0 ? 0 : columns.begin()->size();
    for (std::span<const double> c : columns) {
      if (c.size() != count) return false;
    }
    std::ofstream out(folder_ / name, std::ios::binary);
    const double n = static_cast<double>(count);
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    for (std::span<const double> c : columns) {
      out.write(reinterpret_cast<const char*>(c.data()),
                static_cast<std::streamsize>(c.size() * sizeof(double)));
    }
    return static_cast<bool>(out);
  }

  // Every 64-bit real of file `name` of the folder (empty when it cannot be read).
  std::vector<double> read(std::string_view name) const {
    std::ifstream in(folder_ / name, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<double> v(bytes / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(double)));
    return in ? v : std::vector<double>{};
  }

  // Runs the script with the arguments (each quoted for the shell) and returns the numbers it
  // printed, the peer call's seconds first; empty when the run failed or printed no number.
  std::vector<double> run(std::initializer_list<std::string> arguments) const {
    std::string command =
        "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 Rscript " + quoted(script_.string());
    for (const std::string& a : arguments) {
      command.push_back(' ');
      command.append(quoted(a));
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::vector<double> numbers;
    double v = 0.0;
    while (std::fscanf(pipe, "%lf", &v) == 1) numbers.push_back(v);
    if (::pclose(pipe) != 0) return {};
    return numbers;
  }

  // A text that reads back as exactly v.
  static std::string text(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
  }

 private:
  static std::string quoted(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
      if (c == '\'') {
        q.append("'\\''");
      } else {
        q.push_back(c);
      }
    }
    q.push_back('\'');
    return q;
  }
  static int& serial() {
    static int n = 0;
    return n;
  }

  std::filesystem::path folder_, script_;
};

}  // namespace bench
