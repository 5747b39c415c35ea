#pragma once
// The Lua scripts the shared store runs, each one atomic in Redis. Every key
// carries the hash tag {pm}, so on Redis Cluster a script's keys share a slot.

namespace poromina::server::redis_script {

// Applies one batch of a server's changes and refreshes its presence.
extern const char* const kApply;
// Puts a server's new chat lines on the recent chat and the feed.
extern const char* const kChat;
// Reads what a server answers its players from.
extern const char* const kView;
// Reads the peripheral rows of the given players.
extern const char* const kPeripheral;

}  // namespace poromina::server::redis_script
