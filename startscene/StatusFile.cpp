/*
 * Turns a fetched body into a StatusFile: read drops a leading mark, cuts the rest into lines and
 * gives each line its meaning by position alone.
 */
#include "startscene/StatusFile.h"

namespace poromina {

std::vector<std::string> StatusFile::split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(begin));
      break;
    }
    lines.emplace_back(text.substr(begin, end - begin));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    begin = end + (crlf ? 2 : 1);
  }
  return lines;
}

std::string_view StatusFile::without_byte_order_mark(std::string_view body) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  return body;
}

StatusFile StatusFile::read(std::string_view body) {
  StatusFile status;
  for (std::string& line : split_lines(without_byte_order_mark(body))) {
    const std::size_t number = status.lines.size();
    // The list takes its copy first, because the moves below leave line without its text.
    status.lines.push_back(line);
    if (number == 0 && line == "1") {
      status.maintenance = true;
      break;
    }
    if (number == 1) status.host = std::move(line);
    if (number == 2) status.port = std::move(line);
  }
  return status;
}

}  // namespace poromina
