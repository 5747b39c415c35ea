// The replaced global allocation functions of the benchmark executable. The
// count is process-wide by nature: operator new has no object to hold it.

#include "bench/serverlink/CountingNew.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made while other files' static objects are still being
// constructed are counted too.
std::atomic<std::uint64_t> g_allocations{0};

// Counts the request before trying it, so a failed allocation counts as well, and returns null on
// failure. The callers decide whether that null becomes an exception.
void* counted_alloc(std::size_t size, std::size_t alignment) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the throwing forms would take for exhausted memory; operator
  // new owes a non-null pointer even for zero bytes.
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
    // become 163 / 64 * 64 = 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    p = std::aligned_alloc(alignment, rounded);
  }
  return p;
}

// For the throwing forms of operator new; the nothrow forms call counted_alloc directly and hand
// its null on.
void* counted_alloc_or_throw(std::size_t size, std::size_t alignment) {
  void* p = counted_alloc(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// A running total over all threads that is never reset or lowered by a delete; subtract two
// readings to get the cost of the work between them.
std::uint64_t poromina::bench::allocations_so_far() { return g_allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return counted_alloc_or_throw(size, kPlain); }
void* operator new[](std::size_t size) { return counted_alloc_or_throw(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) {
  return counted_alloc_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return counted_alloc_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(size, static_cast<std::size_t>(a));
}

// Memory from malloc and from aligned_alloc both goes back through free, so every form of delete
// can ignore the size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
