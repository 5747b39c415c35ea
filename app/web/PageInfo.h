#pragma once
// What the app learns from the page: its query (?seed=, ?status=), the
// browser's language and the page's origin.

#include <optional>
#include <string>

namespace poromina::app {

std::optional<std::string> page_query(const std::string& name);
std::string page_language();
std::string page_origin();

}  // namespace poromina::app
