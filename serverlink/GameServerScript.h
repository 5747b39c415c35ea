#pragma once
// The server link: starts connections through the native link, follows its
// information codes every frame, drains received messages into the message
// analysis and builds every request. Lives on the "GameServerScript" object,
// which the session object makes and keeps for the whole app run.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/Status.h"
#include "platform/engine/Component.h"

namespace poromina {

class SingletonScript;

class GameServerScript : public engine::Component {
 public:
  static constexpr int kBufferSize = 1448;
  // Largest chat text: the buffer less the code and the length.
  static constexpr int kMaxChatBytes = kBufferSize - 4;

  const int SERVER_ID = 0;
  CONNECTION_STATUS cstatus = CONNECTION_STATUS::UNCONNECTION;
  std::array<std::uint8_t, kBufferSize> recv_data{};
  std::unique_ptr<std::uint8_t[]> recv_data_pointer;  // where network_recv writes
  std::array<std::uint8_t, kBufferSize> send_data{};
  std::unique_ptr<std::uint8_t[]> send_data_pointer;  // what network_send reads
  SingletonScript* instance = nullptr;

  void start() override;       // first activation
  void update() override;      // frame step
  void on_destroy() override;  // end

  void set_name(const std::string& name);
  bool connection_start(const std::string& host, const std::string& port);

  // Requests. -1 when not authenticated (nothing sent), else the native send result.
  int information_request();
  int prefecture_setting();
  int country_setting();
  int population_request();
  int send_extermination(std::int16_t extermination, std::int16_t prefecture, std::int16_t country);
  int ranking_request(std::int16_t ranking_type);
  int prefecture_ranking_request(std::int16_t ranking_type);
  int country_ranking_request(std::int16_t ranking_type);
  // Invalid UTF-8 goes out as U+FFFD. nullopt when the text so made is over
  // kMaxChatBytes: nothing was sent.
  std::optional<int> send_chat(std::string_view message);
  int login_num_request();
  int request_chat();

  // Analyses the message in recv_data: 0 handled (or unknown code), -1 dropped.
  int packet_analysis(int pack_data_len);

  // Byte order: little-endian on the wire whatever the host.
  static std::array<std::uint8_t, 2> EndianGetBytesInt16(std::int16_t value);
  static std::array<std::uint8_t, 2> EndianGetBytesUInt16(std::uint16_t value);
  static std::array<std::uint8_t, 4> EndianGetBytesFloat(float value);
  static std::array<std::uint8_t, 8> EndianGetBytesDouble(double value);
  static std::int16_t EndianBitConverterInt16(std::span<const std::uint8_t> data, std::size_t start);
  static std::uint16_t EndianBitConverterUInt16(std::span<const std::uint8_t> data, std::size_t start);
  static std::uint32_t EndianBitConverterUInt32(std::span<const std::uint8_t> data, std::size_t start);
  static std::uint64_t EndianBitConverterUInt64(std::span<const std::uint8_t> data, std::size_t start);
  static float EndianBitConverterFloat(std::span<const std::uint8_t> data, std::size_t start);
  static double EndianBitConverterDouble(std::span<const std::uint8_t> data, std::size_t start);

 private:
  void act_on(int code);
  void on_authenticated();
  void return_to_start_scene();
  void drain();
  // Copies the request built in send_data and hands it to the link.
  int send_message(int length);

  // Received texts are decoded here, so a message costs no allocation.
  std::array<char, 3 * kBufferSize> text_scratch_{};
};

}  // namespace poromina
