// Counts every allocation made through operator new, so that a benchmark can show that the path
// it times allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/paired.h"

namespace {
std::atomic<std::int64_t> allocation_count{0};
}

void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

std::int64_t bench::allocations() { return allocation_count.load(std::memory_order_relaxed); }
