// The C entry points: each forwards to the process's library instance.

#include "linkwell/Library.h"
#include "serverlink/native_link/linkwell.h"

using linkwell::process_library;

extern "C" {

// The library's bool leaves as 1 or 0, because this interface carries it as int32_t; start, resume
// and forced_heartbeat do the same.
int32_t network_init(int32_t slot, const char* guid, const char* name, int32_t version) {
  return process_library().init(slot, guid, name, version) ? 1 : 0;
}

// Returns nothing, like setname, stop and pause, so the caller learns no outcome from the call
// itself.
void network_close(int32_t slot) { process_library().close(slot); }

void network_setname(int32_t slot, const char* name) { process_library().set_name(slot, name); }

int32_t network_start(int32_t slot, const char* host, const char* port) {
  return process_library().start(slot, host, port) ? 1 : 0;
}

void network_stop(int32_t slot) { process_library().stop(slot); }

int32_t network_resume(int32_t slot, const char* host, const char* port) {
  return process_library().resume(slot, host, port) ? 1 : 0;
}

void network_pause(int32_t slot) { process_library().pause(slot); }

// Here, as in info and send, the library's own number is passed on unchanged, so it must not be
// read as a 1 or 0 success flag.
int32_t network_recv(int32_t slot, uint8_t* buffer, int32_t capacity) {
  return process_library().recv(slot, buffer, capacity);
}

int32_t network_info(int32_t slot) { return process_library().info(slot); }

int32_t network_send(int32_t slot, const uint8_t* buffer, int32_t length) {
  return process_library().send(slot, buffer, length);
}

int32_t network_forced_heartbeat(int32_t slot) {
  return process_library().forced_heartbeat(slot) ? 1 : 0;
}

// Milliseconds, and the one result here that is 64 bits wide.
int64_t network_get_rtt(int32_t slot) { return process_library().rtt_ms(slot); }

}  // extern "C"
