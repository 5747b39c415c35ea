/* The native link library's C interface. The client polls it from its main
 * thread; the library never calls back into the client. Every entry point is
 * safe to call in any state and with any slot number. */
#ifndef POROMINA_LINKWELL_H
#define POROMINA_LINKWELL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LINKWELL_SLOT_COUNT 4
#define LINKWELL_MAX_MESSAGE 1448

/* Information codes returned by network_info; 0 between events. */
#define LINKWELL_INFO_NONE 0
#define LINKWELL_INFO_GAME_FAULT 10
#define LINKWELL_INFO_CANNOT_CONNECT 11
#define LINKWELL_INFO_SOCKET_SET 12
#define LINKWELL_INFO_D_CONNECTED 13
#define LINKWELL_INFO_CANNOT_HEARTBEAT 14
#define LINKWELL_INFO_AUTHENTICATION_COMPLETION 100
#define LINKWELL_INFO_REQUIRE_UPDATE 101
#define LINKWELL_INFO_ACCESS_DUMMY 102
#define LINKWELL_INFO_SERVER_FULL 103

/* Results of network_recv and network_send. */
#define LINKWELL_NOT_CONNECTED (-1)
#define LINKWELL_BAD_ARGUMENT (-2)

/* Strings are NUL-terminated UTF-8; null means unset. Bool results are
 * non-zero for true. */
int32_t network_init(int32_t slot, const char* guid, const char* name, int32_t version);
void network_close(int32_t slot);
void network_setname(int32_t slot, const char* name);
int32_t network_start(int32_t slot, const char* host, const char* port);
void network_stop(int32_t slot);
int32_t network_resume(int32_t slot, const char* host, const char* port);
void network_pause(int32_t slot);
int32_t network_recv(int32_t slot, uint8_t* buffer, int32_t capacity);
int32_t network_info(int32_t slot);
int32_t network_send(int32_t slot, const uint8_t* buffer, int32_t length);
int32_t network_forced_heartbeat(int32_t slot);
int64_t network_get_rtt(int32_t slot);

#ifdef __cplusplus
}
#endif

#endif
