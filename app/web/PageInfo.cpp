#include "app/web/PageInfo.h"

#include "platform/drivers/web/PageCalls.h"

namespace poromina::app {
namespace {

// A page call that copies a string: asked again with room for all of it.
template <typename Call>
std::optional<std::string> copied(Call call) {
  std::string out(256, '\0');
  int n = call(out.data(), static_cast<int>(out.size()));
  if (n < 0) return std::nullopt;
  if (n >= static_cast<int>(out.size())) {
    out.assign(static_cast<std::size_t>(n) + 1U, '\0');
    n = call(out.data(), n + 1);
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> page_query(const std::string& name) {
  return copied([&name](char* out, int capacity) { return pm_query(name.c_str(), out, capacity); });
}

std::string page_language() { return copied(pm_language).value_or(""); }

std::string page_origin() { return copied(pm_origin).value_or(""); }

}  // namespace poromina::app
