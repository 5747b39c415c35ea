#pragma once
// asio 1.22 picks its aligned allocator (aligned_alloc/free or new/delete) from
// a libstdc++ macro that exists only once a standard header is in. Files that
// include asio first would disagree with the others and free with the wrong
// call, so every file of the link includes asio through here.

#include <cstddef>
// The standard header above must come first.

// g++ 12 at -O3 reports a null dereference inside asio's scheduler once it is
// inlined into our code: the pointer is its own thread's record, which is set
// on the only threads that call there, and g++ cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <asio.hpp>
#pragma GCC diagnostic pop
