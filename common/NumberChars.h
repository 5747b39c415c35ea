#pragma once
// std::from_chars and std::to_chars for every number type the stores and
// settings read and write. The browser build's C++ library (emscripten's
// libc++) has them for integers only; there floating-point numbers go
// through the C library with the same rules: no leading space or '+', no
// hexadecimal, and the shortest text that reads back as the same number.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace poromina {
namespace detail {

template <typename Number>
std::from_chars_result c_library_from_chars(const char* first, const char* last, Number& out) {
  static_assert(std::is_floating_point_v<Number>);
  std::string text(first, last);
  const char* s = text.c_str();
  // strtod takes these; from_chars does not.
  const bool refused = text.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r' ||
                       s[0] == '\f' || s[0] == '\v' || s[0] == '+';
  if (refused) return {first, std::errc::invalid_argument};
  // Hexadecimal is not read: "0x1p3" is the number 0 followed by other text.
  const std::size_t digits = s[0] == '-' ? 1 : 0;
  if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X')) {
    text.resize(digits + 1);
    s = text.c_str();
  }
  char* stop = nullptr;
  errno = 0;
  const double value = std::strtod(s, &stop);
  if (stop == s) return {first, std::errc::invalid_argument};
  const char* end = first + (stop - s);
  if (errno == ERANGE) return {end, std::errc::result_out_of_range};
  out = static_cast<Number>(value);
  return {end, std::errc{}};
}

template <typename Number>
std::to_chars_result c_library_to_chars(char* first, char* last, Number value) {
  static_assert(std::is_floating_point_v<Number>);
  constexpr int kMostDigits = std::is_same_v<Number, float> ? 9 : 17;
  char text[64] = {};
  int n = 0;
  for (int digits = 1; digits <= kMostDigits; ++digits) {
    n = std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (static_cast<Number>(std::strtod(text, nullptr)) == value) break;
  }
  if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = text[i];
  return {first + n, std::errc{}};
}

}  // namespace detail

template <typename Number>
std::from_chars_result number_from_chars(const char* first, const char* last, Number& out) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, out);
#else
  if constexpr (std::is_integral_v<Number>) {
    return std::from_chars(first, last, out);
  } else {
    return detail::c_library_from_chars(first, last, out);
  }
#endif
}

template <typename Number>
std::to_chars_result number_to_chars(char* first, char* last, Number value) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(first, last, value);
#else
  if constexpr (std::is_integral_v<Number>) {
    return std::to_chars(first, last, value);
  } else {
    return detail::c_library_to_chars(first, last, value);
  }
#endif
}

}  // namespace poromina
