#pragma once
// websocketpp's WebSocket protocol processor (version 13) with only what it
// needs. The library's ready-made configs bring its endpoint, transports and
// logger along, which are not used here (and do not build as C++20). Only a
// client masks what it sends, so only a client needs real random numbers.

#include <websocketpp/close.hpp>
#include <websocketpp/extensions/permessage_deflate/disabled.hpp>
#include <websocketpp/frame.hpp>
#include <websocketpp/http/request.hpp>
#include <websocketpp/http/response.hpp>
#include <websocketpp/message_buffer/alloc.hpp>
#include <websocketpp/message_buffer/message.hpp>
#include <websocketpp/processors/hybi13.hpp>
#include <websocketpp/random/none.hpp>

#include <cstddef>
#include <cstdint>

#include "linkwell/wire/Frame.h"

namespace poromina::server {

template <typename Rng>
struct WebSocketProcessorConfig {
  using request_type = websocketpp::http::parser::request;
  using response_type = websocketpp::http::parser::response;
  using message_type =
      websocketpp::message_buffer::message<websocketpp::message_buffer::alloc::con_msg_manager>;
  using con_msg_manager_type = websocketpp::message_buffer::alloc::con_msg_manager<message_type>;
  using rng_type = Rng;
  struct permessage_deflate_config {};
  using permessage_deflate_type =
      websocketpp::extensions::permessage_deflate::disabled<permessage_deflate_config>;
  static const bool enable_extensions = false;
  // One link frame and its length: a larger message is refused before it is read.
  static const std::size_t max_message_size = linkwell::wire::kHeaderSize + linkwell::wire::kMaxFrameLen;
};

template <typename Rng>
using WebSocketProcessor = websocketpp::processor::hybi13<WebSocketProcessorConfig<Rng>>;

using ServerWebSocketConfig = WebSocketProcessorConfig<websocketpp::random::none::int_generator<std::uint32_t>>;
using ServerWebSocketProcessor = websocketpp::processor::hybi13<ServerWebSocketConfig>;

}  // namespace poromina::server
