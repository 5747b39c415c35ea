#pragma once
// std::from_chars and std::to_chars for every number type the stores and
// settings read and write. The browser build's C++ library (emscripten's
// libc++) has them for integers only; there floating-point numbers go
// through the C library with the same rules: no leading space or '+', no
// hexadecimal, the shortest text that reads back as the same number.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace poromina {

template <typename Number>
std::from_chars_result number_from_chars(const char* first, const char* last, Number& out) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, out);
#else
  if constexpr (std::is_integral_v<Number>) {
    return std::from_chars(first, last, out);
  } else {
    const std::string text(first, last);
    const char* s = text.c_str();
    const char* digits = s[0] == '-' ? s + 1 : s;
    const bool refused = text.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '+' ||
                         (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'));
    if (refused) return {first, std::errc::invalid_argument};
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(s, &stop);
    if (stop == s) return {first, std::errc::invalid_argument};
    const char* end = first + (stop - s);
    if (errno == ERANGE) return {end, std::errc::result_out_of_range};
    out = static_cast<Number>(value);
    return {end, std::errc{}};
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
#endif
}

}  // namespace poromina
