/*
 * Runs one admin command against a live server over a local stream socket. The arguments are split
 * into leading options and a request line, which is checked here before any connection is made.
 * The socket path is then worked out, the line sent, and the reply read until the server closes
 * the connection or time runs out. The first word of the reply decides both the exit status and
 * whether the text goes to stdout or stderr.
 */
#include "server/AdminClient.h"

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "server/AdminRequest.h"
#include "server/ConfigFile.h"

namespace poromina::server {
namespace {

using asio::local::stream_protocol;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// A backup of a large world takes a while; nothing else comes near.
constexpr std::chrono::seconds kAnswerTime{120};

// At most one of the three paths is used; socket_path sets the precedence. request is the
// command's words joined by single spaces.
struct AdminLine {
  std::optional<std::filesystem::path> socket;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> config_file;
  std::string request;
};

bool parse_admin_line(const std::vector<std::string>& args, AdminLine& out, std::string* error) {
  std::size_t i = 0;
  // Options count only before the command; from the first word without "--" on, everything belongs
  // to the request. The "--option=VALUE" form is not taken here.
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    const std::string& option = args[i];
    std::optional<std::filesystem::path>* target = option == "--socket"     ? &out.socket
                                                   : option == "--data-dir" ? &out.data_dir
                                                   : option == "--config"   ? &out.config_file
                                                                            : nullptr;
    if (!target) {
      *error = "unknown admin option " + option;
      return false;
    }
    if (i + 1 == args.size() || args[i + 1].empty()) {
      *error = option + " needs a value";
      return false;
    }
    *target = args[++i];
  }
  for (; i < args.size(); ++i) {
    if (!out.request.empty()) out.request += ' ';
    out.request += args[i];
  }
  if (out.request.empty()) {
    *error = "no command given";
    return false;
  }
  std::string why;
  // Only the verdict and its reason matter here. A mistyped command thus ends as a usage error
  // even when no server is running.
  if (!parse_admin_request(out.request, &why)) {
    *error = why;
    return false;
  }
  return true;
}

// --socket, else the data folder's socket: --data-dir, the config file's, or the default.
std::optional<std::filesystem::path> socket_path(const AdminLine& line, std::string* error) {
  // --socket beats --data-dir, which beats --config; a config file that loses is not even read.
  // With none of them, the default data_dir of ServerConfig applies.
  if (line.socket) return *line.socket;
  if (line.data_dir) return *line.data_dir / kAdminSocketName;
  ServerConfig config;
  if (line.config_file && !load_config_file(*line.config_file, config, error)) return std::nullopt;
  return config.data_dir / kAdminSocketName;
}

// Any reply that starts with neither word, an empty one included, counts as failed.
int status_of_reply(const std::string& reply) {
  if (reply.starts_with("ok")) return kDone;
  if (reply.starts_with("usage")) return kBadUsage;
  return kFailed;
}

}  // namespace

std::string admin_usage_text() {
  return "usage: poromina-server admin [--data-dir DIR | --config FILE | --socket PATH] COMMAND\n"
         "Speaks to the running server over DIR/" +
         std::string(kAdminSocketName) +
         " (the server's own user or root only).\n"
         "Commands:\n" +
         admin_commands_text();
}

int run_admin_command(const std::vector<std::string>& args) {
  AdminLine line;
  std::string error;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(admin_usage_text().c_str(), stdout);
    return kDone;
  }
  if (!parse_admin_line(args, line, &error)) {
    std::fprintf(stderr, "poromina-server admin: %s\n%s", error.c_str(), admin_usage_text().c_str());
    return kBadUsage;
  }
  const auto path = socket_path(line, &error);
  if (!path) {
    std::fprintf(stderr, "poromina-server admin: %s\n", error.c_str());
    return kBadUsage;
  }
  asio::io_context io;
  stream_protocol::socket socket(io);
  asio::error_code ec;
  socket.connect(stream_protocol::endpoint(path->string()), ec);
  if (ec) {
    std::fprintf(stderr, "poromina-server admin: no server answers on %s (%s); is it running with that data folder?\n",
                 path->c_str(), ec.message().c_str());
    return kFailed;
  }
  asio::write(socket, asio::buffer(line.request + "\n"), ec);
  std::string reply;
  // The timer and the read share one io_context, and each ends the other. When time runs out,
  // closing the socket makes the read finish with an error; when the read finishes first,
  // cancelling the timer lets io.run() return at once instead of after the full 120 seconds.
  asio::steady_timer limit(io);
  limit.expires_after(kAnswerTime);
  limit.async_wait([&socket](const asio::error_code& e) {
    // A cancelled wait arrives with an error set, so the socket is closed only when the time has
    // really run out.
    if (!e) socket.close();
  });
  asio::async_read(socket, asio::dynamic_buffer(reply), [&](const asio::error_code& e, std::size_t) {
    ec = e;
    limit.cancel();
  });
  io.run();
  // End of file is the normal end here: the read has no length or delimiter to stop at, so it goes
  // on until the server closes its side.
  if (ec && ec != asio::error::eof) {
    std::fprintf(stderr, "poromina-server admin: no answer from %s (%s)\n", path->c_str(), ec.message().c_str());
    return kFailed;
  }
  const int status = status_of_reply(reply);
  std::fputs(reply.c_str(), status == kDone ? stdout : stderr);
  return status;
}

}  // namespace poromina::server
