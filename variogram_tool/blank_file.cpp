// The blank parameter file: the example data file's variogram along three directions and a model
// fitted to it, every item named in its comment.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {

std::string blank_parameter_text() {
  // The example fits a model where the tool can.
#if KOLBIX_VARIOGRAM_FITTING
  static const char* const fit_flag = "1";
#else
  static const char* const fit_flag = "0";
#endif
  // Each value line: the values in a 40-character field, the comment from column 41 on.
  static const char* const value_lines[][2] = {
      {"kolbix-variogram.dat", "-file with data"},
      {"1   2   0   3", "-columns for x, y, z (0: none) and the variable"},
      {"-1.0e21   1.0e21", "-trimming limits tmin, tmax"},
      {"15   5.0   -1.0", "-nlag, lag, lag tolerance (below 0: half the lag)"},
      {"3", "-number of directions"},
      {" 0.0  90.0   0.0  90.0   1.0e21 1.0e21", "-azm, atol, dip, dtol, bandh, bandv"},
      {" 0.0  22.5   0.0  90.0  10.0    1.0e21", "-azm, atol, dip, dtol, bandh, bandv"},
      {"90.0  22.5   0.0  90.0  10.0    1.0e21", "-azm, atol, dip, dtol, bandh, bandv"},
      {"1   4", "-measure, second variable's column (measure 5)"},
      {"kolbix-variogram.var", "-file for the variogram table"},
      {fit_flag, "-fit a model: 0 no, 1 yes (nothing below is read for 0)"},
      {"kolbix-variogram-model.par", "-kolbix parameter file of the fitted model"},
      {"kolbix-variogram-model.var", "-the table file it names"},
      {"1", "-weighting: 0 none, 1 pairs, 2 pairs/h^2, 3 pairs/model^2"},
      {"1   0.05", "-starting model: nst, c0"},
      {"1", "-c0 free: 0 fixed, 1 free"},
      {"1   0.1   0.0   0.0   0.0", "-it, cc, ang1, ang2, ang3"},
      {"1   0     0     0", "-free: cc, ang1, ang2, ang3"},
      {"20.0  20.0  20.0", "-a_hmax, a_hmin, a_vert"},
      {"1     1     0", "-free: a_hmax, a_hmin, a_vert"},
  };
  std::string text =
      "                  Parameters for KOLBIX-VARIOGRAM\n"
      "                  *******************************\n"
      "\n"
      "START OF PARAMETERS:\n";
  for (const auto& line : value_lines) {
    std::string values = line[0];
    values.resize(40, ' ');
    text += values + line[1] + "\n";
  }
  text +=
      "\n"
      "Measures: 1 semivariogram, 2 robust semivariogram, 3 covariance, 4 correlogram,\n"
      "5 cross-semivariogram of the variable and the second variable.\n"
      "Structure types: 1 spherical, 2 exponential, 3 Gaussian, 4 power, 5 hole effect.\n";
  return text;
}

void write_blank_parameter_file(const std::string& file_name) {
  // O_EXCL: never through a link, never over a file that appeared since the run found none.
  const int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file_name);
  const std::string text = blank_parameter_text();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(file_name.c_str());
      throw std::system_error(error, std::generic_category(), file_name);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), file_name);
}

}  // namespace kolbix_variogram
