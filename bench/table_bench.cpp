// The whole lag table of a large run: 100 directions of 100000 lags, ten million 60-character
// lines. The reference writes the same number of bytes to the same kind of file (a regular file in
// the same folder) in blocks of 1 MiB, the fastest a program can hand that much text to the
// system; vs_block_writes is the table's time over it.
//
// LagTableInProcess runs the tabulation in this process for two models; its allocations counter
// counts operator new calls of a whole tabulation (opening the table file allocates, the ten
// million lines do not). ToolBinary runs the real binary as a child on a parameter file of the
// second model and reports its peak resident set (peak_rss_mb, from the child's resource usage)
// for two lag counts: the figure must not grow with nlag.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/direction.h"
#include "bench/paired.h"
#include "tool/kolbix.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int direction_count = 100;

struct Structure {
  int it;
  float cc, ang1, ang2, ang3, a_hmax, a_hmin, a_vert;
};

struct Model {
  const char* name;
  float nugget;
  Structure structures[2];
  float lag_step;
};

// The blank parameter file's model (two spherical structures of range 10, lag 0.5: past the
// range after 20 lags, where its terms cost no more than the distance), and a spherical and an
// exponential structure, both rotated and anisotropic, with a lag step that keeps the spherical
// structure within its range over most of each direction, so that every lag pays for both terms.
const Model models[] = {
    {"blank file model",
     0.2f,
     {{1, 0.4f, 0.0f, 0.0f, 0.0f, 10.0f, 5.0f, 10.0f},
      {1, 0.4f, 0.0f, 0.0f, 0.0f, 10.0f, 5.0f, 10.0f}},
     0.5f},
    {"spherical+exponential",
     0.1f,
     {{1, 0.5f, 30.0f, 10.0f, 0.0f, 4000.0f, 2000.0f, 1000.0f},
      {2, 0.4f, 120.0f, -15.0f, 5.0f, 2500.0f, 1750.0f, 1000.0f}},
     0.04f},
};

float azimuth_of(int d) { return 3.6f * static_cast<float>(d - 1); }
float dip_of(int d) { return 10.0f * static_cast<float>(d % 7 - 3); }

fs::path scratch_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("kolbix_bench_" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

kolbix::Parameters parameters_for(const Model& model, int nlag, const fs::path& table) {
  kolbix::Parameters p;
  std::memset(p.output_file_name, ' ', sizeof p.output_file_name);
  const std::string name = table.string();
  std::memcpy(p.output_file_name, name.data(), name.size());
  p.ndir = direction_count;
  p.nlag = nlag;
  for (int d = 1; d <= direction_count; ++d) {
    const subs::Direction direction = subs::make_direction(azimuth_of(d), dip_of(d), model.lag_step);
    p.x_offset[d - 1] = direction.x_offset;
    p.y_offset[d - 1] = direction.y_offset;
    p.z_offset[d - 1] = direction.z_offset;
  }
  p.nst = 2;
  p.c0 = model.nugget;
  for (int k = 0; k < p.nst; ++k) {
    const Structure& s = model.structures[k];
    p.it[k] = s.it;
    p.cc[k] = s.cc;
    p.ang1[k] = s.ang1;
    p.ang2[k] = s.ang2;
    p.ang3[k] = s.ang3;
    p.a_hmax[k] = s.a_hmax;
    p.a_hmin[k] = s.a_hmin;
    p.a_vert[k] = s.a_vert;
    p.anis1[k] = s.a_hmin / s.a_hmax;
    p.anis2[k] = s.a_vert / s.a_hmax;
  }
  return p;
}

// The same run as a parameter file for the binary.
void write_parameter_file(const fs::path& file, const Model& model, int nlag,
                          const fs::path& table) {
  std::ofstream out(file);
  out << "Parameters\nSTART OF PARAMETERS:\n" << table.string() << "\n";
  out << direction_count << " " << nlag << "\n";
  for (int d = 1; d <= direction_count; ++d)
    out << azimuth_of(d) << " " << dip_of(d) << " " << model.lag_step << "\n";
  out << std::size(model.structures) << " " << model.nugget << "\n";
  for (const Structure& s : model.structures) {
    out << s.it << " " << s.cc << " " << s.ang1 << " " << s.ang2 << " " << s.ang3 << "\n";
    out << s.a_hmax << " " << s.a_hmin << " " << s.a_vert << "\n";
  }
}

// The reference: `bytes` bytes of table-like text to a new regular file, in 1 MiB writes.
void write_blocks(const fs::path& file, std::uintmax_t bytes) {
  static const std::vector<char> block = [] {
    std::vector<char> b(1 << 20);
    const char line[] = "   1    1234.560      0.12345      2      0.12345      0.12345\n";
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = line[i % (sizeof line - 1)];
    return b;
  }();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  while (bytes > 0) {
    const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
    bytes -= n;
  }
  ::close(fd);
}

void LagTableInProcess(benchmark::State& state) {
  const Model& model = models[state.range(0)];
  const int nlag = static_cast<int>(state.range(1));
  state.SetLabel(model.name);
  const fs::path table = scratch_folder() / "table.var", blocks = scratch_folder() / "blocks.var";
  const kolbix::Parameters p = parameters_for(model, nlag, table);
  bench::Pairs pairs(state);
  std::uintmax_t bytes = 0;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    fs::remove(table);
    const std::int64_t before = bench::allocations();
    const double tool = bench::seconds_of([&] { kolbix::tabulate(p, "no parameter file"); });
    allocations = bench::allocations() - before;
    bytes = fs::file_size(table);
    fs::remove(table);
    fs::remove(blocks);
    const double reference = bench::seconds_of([&] { write_blocks(blocks, bytes); });
    fs::remove(blocks);
    pairs.add(tool, reference);
  }
  const double lines = static_cast<double>(direction_count) * (nlag + 2);
  pairs.report("vs_block_writes", lines);
  state.counters["table_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(LagTableInProcess)
    ->ArgNames({"model", "nlag"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Starts the binary on a parameter file and reports its wall time and peak resident set. A child
// that the benchmark process itself starts would report the benchmark's own peak as well (the
// peak of the memory it starts from counts in the child's), so the children come from a small
// launcher process forked before any benchmark has allocated anything: it runs one child per
// request and answers with the child's figures.
class Launcher {
 public:
  struct Result {
    bool ok = false;
    double seconds = 0.0;
    long max_rss_kb = 0;
  };

  Launcher() {
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(replies[0]);
      serve(requests[0], replies[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    request_fd_ = requests[1];
    reply_fd_ = replies[0];
  }

  ~Launcher() {
    if (pid_ <= 0) return;
    ::close(request_fd_);  // the launcher ends at the end of its requests
    ::close(reply_fd_);
    ::waitpid(pid_, nullptr, 0);
  }

  Result run(const std::string& parameter_file) const {
    Result result;
    if (pid_ <= 0) return result;
    char path[4096] = {};
    std::snprintf(path, sizeof path, "%s", parameter_file.c_str());
    if (::write(request_fd_, path, sizeof path) != static_cast<ssize_t>(sizeof path)) return result;
    if (::read(reply_fd_, &result, sizeof result) != static_cast<ssize_t>(sizeof result))
      return Result{};
    return result;
  }

 private:
  [[noreturn]] static void serve(int requests, int replies) {
    char path[4096];
    while (::read(requests, path, sizeof path) == static_cast<ssize_t>(sizeof path)) {
      const Result result = start_child(path);
      if (::write(replies, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) break;
    }
    ::_exit(0);
  }

  static Result start_child(char* parameter_file) {
    Result result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char binary[] = KOLBIX_BINARY;
    char* argv[] = {binary, parameter_file, nullptr};
    pid_t child = 0;
    const auto start = bench::Clock::now();
    const int spawned = posix_spawn(&child, binary, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child) return result;
    result.seconds = bench::seconds_between(start, bench::Clock::now());
    result.max_rss_kb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
  }

  pid_t pid_ = -1;
  int request_fd_ = -1, reply_fd_ = -1;
};

const Launcher launcher;

void ToolBinary(benchmark::State& state) {
  const Model& model = models[1];
  const int nlag = static_cast<int>(state.range(0));
  const fs::path table = scratch_folder() / "binary.var", blocks = scratch_folder() / "blocks.var";
  const fs::path parameter_file = scratch_folder() / "binary.par";
  write_parameter_file(parameter_file, model, nlag, table);
  bench::Pairs pairs(state);
  long peak_kb = 0;
  for (auto _ : state) {
    fs::remove(table);
    const Launcher::Result run = launcher.run(parameter_file.string());
    if (!run.ok) {
      state.SkipWithError("the binary failed");
      break;
    }
    const double tool = run.seconds;
    peak_kb = std::max(peak_kb, run.max_rss_kb);
    const std::uintmax_t bytes = fs::file_size(table);
    fs::remove(table);
    fs::remove(blocks);
    const double reference = bench::seconds_of([&] { write_blocks(blocks, bytes); });
    fs::remove(blocks);
    pairs.add(tool, reference);
  }
  pairs.report("vs_block_writes", static_cast<double>(direction_count) * (nlag + 2));
  state.counters["peak_rss_mb"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(ToolBinary)
    ->ArgName("nlag")
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The scratch folder goes when the program ends.
struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("kolbix_bench_" + std::to_string(::getpid())),
                   ignored);
  }
} cleanup;

}  // namespace
