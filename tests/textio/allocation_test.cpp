// The table writer sends tens of millions of lines through one Layout: once warmed up, writing a
// layout, a free-form line or reading values must not allocate. This program counts every
// allocation made through operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "textio/textio.h"

namespace {
long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

TEST(Allocation, WarmedUpWritesAndReadsAllocateNothing) {
  const fs::path folder =
      fs::temp_directory_path() / ("textio_alloc_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    std::ofstream values(folder / "values.txt");
    for (int i = 0; i < 2000; ++i) values << i << " 0.5 -1.25e3, 7 -comment\n";
  }
  const textio::Layout lag_line("1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)");
  textio::open_write(3, (folder / "table.txt").string());
  textio::open_read(4, (folder / "values.txt").string());
  int i = 0, k = 0;
  float a = 0, b = 0;
  auto one_of_each = [&](int n) {
    textio::write(3, lag_line, {n, 1.5f * n, 0.25f, 2, 0.75f, 0.75f});
    textio::write_free(3, {" x,y,z offsets = ", 0.5f, -2.1855694e-08f, 0.0f});
    ASSERT_EQ(textio::read_values(4, {i, a, b, k}), textio::ReadStatus::ok);
  };
  for (int n = 0; n < 10; ++n) one_of_each(n);  // warm-up: buffers reach their size
  const long before = allocations;
  for (int n = 10; n < 2000; ++n) one_of_each(n);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(i, 1999);
  EXPECT_EQ(k, 7);
  textio::close(3);
  textio::close(4);
  fs::remove_all(folder);
}

}  // namespace
