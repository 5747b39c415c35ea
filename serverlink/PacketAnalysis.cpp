// Decoding of the server's messages. Filled in by the message analysis work.

#include "serverlink/GameServerScript.h"

namespace poromina {

int GameServerScript::packet_analysis(int pack_data_len) {
  if (pack_data_len < 2) return -1;
  return 0;
}

}  // namespace poromina
