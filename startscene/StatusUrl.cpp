/*
 * Builds the request URL from a base and a time that the caller passes in; only local_now reads
 * the clock.
 */
#include "startscene/StatusUrl.h"

#include <array>
#include <cassert>

namespace poromina {

std::string_view StatusUrl::separator(std::string_view base) {
  return base.find('?') != std::string_view::npos ? "&" : "?";
}

std::string StatusUrl::timestamp(const std::tm& local) {
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), "%Y%m%d%H%M%S", &local);
  // strftime returns 0 when the text does not fit; 14 digits and the terminator take 15 of the 32
  // bytes.
  assert(n > 0);
  return std::string(text.data(), n);
}

std::string StatusUrl::request_url(std::string_view base, const std::tm& local) {
  std::string url(base);
  url += separator(base);
  url += "t=";
  url += timestamp(local);
  return url;
}

std::tm StatusUrl::local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace poromina
