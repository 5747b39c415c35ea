#pragma once
// The status file's request URL: the configured base, "?" or "&", then
// "t=" and the local date and time, so that no cache on the way answers
// with an old status.

#include <ctime>
#include <string>
#include <string_view>

namespace poromina {

class StatusUrl {
 public:
  StatusUrl() = delete;

  // "&" when the base already carries a query, else "?".
  static std::string_view separator(std::string_view base);
  // "yyyyMMddHHmmss": 14 digits, hours 00-23.
  static std::string timestamp(const std::tm& local);
  static std::string request_url(std::string_view base, const std::tm& local);
  static std::tm local_now();
};

}  // namespace poromina
