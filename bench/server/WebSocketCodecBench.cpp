// What carrying the link in WebSocket messages costs the server beside
// plain TCP: one read's worth of small client frames taken in (masked
// messages unmasked and checked, against the TCP frame reader), and
// answers wrapped on the way out.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/WebSocketCodec.h"
#include "server/WebSocketProcessor.h"

namespace poromina::server {
namespace {

namespace wire = linkwell::wire;

struct FixedMask {
  std::uint32_t operator()() { return 0x5a17c3e9; }
};

// A kill report's DATA frame, as a client sends it.
std::vector<std::uint8_t> kill_report_frame() {
  const std::vector<std::uint8_t> message{0x68, 0x00, 0x05, 0x00, 0x0d, 0x00, 0x01, 0x00};
  std::vector<std::uint8_t> frame;
  wire::append_frame(frame, wire::Kind::Data, message);
  return frame;
}

// `count` frames, each in a masked binary message, as a browser sends them.
std::vector<std::uint8_t> masked_messages(int count) {
  using Config = WebSocketProcessorConfig<FixedMask>;
  FixedMask mask;
  websocketpp::processor::hybi13<Config> client(false, false, std::make_shared<Config::con_msg_manager_type>(), mask);
  const auto frame = kill_report_frame();
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) {
    auto in = std::make_shared<Config::message_type>(nullptr, websocketpp::frame::opcode::binary);
    in->set_payload(frame.data(), frame.size());
    auto prepared = std::make_shared<Config::message_type>(nullptr, websocketpp::frame::opcode::binary);
    client.prepare_data_frame(in, prepared);
    out.insert(out.end(), prepared->get_header().begin(), prepared->get_header().end());
    out.insert(out.end(), prepared->get_payload().begin(), prepared->get_payload().end());
  }
  return out;
}

// A codec past its upgrade.
void upgrade(WebSocketCodec& codec) {
  const std::string request =
      "GET /link HTTP/1.1\r\nHost: b\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  codec.take_request(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
}

void BM_TakeWebSocketMessages(benchmark::State& state) {
  const auto wire_bytes = masked_messages(static_cast<int>(state.range(0)));
  WebSocketCodec codec(false);
  upgrade(codec);
  WebSocketCodec::Taken taken;
  std::vector<std::uint8_t> read = wire_bytes;
  for (auto _ : state) {
    read = wire_bytes;  // unmasked in place: every read is a fresh one
    taken.clear();
    codec.take(read, taken);
    benchmark::DoNotOptimize(taken.frames.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeWebSocketMessages)->Arg(1)->Arg(64);

void BM_TakeTcpFrames(benchmark::State& state) {
  std::vector<std::uint8_t> wire_bytes;
  const auto frame = kill_report_frame();
  for (int i = 0; i < state.range(0); ++i) wire_bytes.insert(wire_bytes.end(), frame.begin(), frame.end());
  wire::FrameReader reader;
  wire::Frame out;
  std::vector<std::uint8_t> read = wire_bytes;
  for (auto _ : state) {
    read = wire_bytes;  // the same copy as the WebSocket case makes
    reader.feed(read);
    while (reader.next(out) == wire::FrameReader::Status::Ready) benchmark::DoNotOptimize(out.body.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeTcpFrames)->Arg(1)->Arg(64);

// A population answer (22 bytes) into a connection's outbox.
void BM_WrapAnswer(benchmark::State& state) {
  const std::vector<std::uint8_t> answer(22, 0x65);
  std::vector<std::uint8_t> outbox;
  outbox.reserve(4096);
  const bool websocket = state.range(0) != 0;
  for (auto _ : state) {
    outbox.clear();
    if (websocket) {
      WebSocketCodec::append_frame(outbox, wire::Kind::Data, answer);
    } else {
      wire::append_frame(outbox, wire::Kind::Data, answer);
    }
    benchmark::DoNotOptimize(outbox.data());
  }
  state.SetLabel(websocket ? "WebSocket" : "TCP");
}
BENCHMARK(BM_WrapAnswer)->Arg(0)->Arg(1);

}  // namespace
}  // namespace poromina::server
