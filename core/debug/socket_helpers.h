#pragma once
#include <cstdint>

struct sockaddr_in;

// Small socket helpers that the debugging and network code share. Results are the system call's
// own: 0 on success, -1 on failure with errno telling why.

// "%d.%d.%d.%d" of the four address bytes (network order, as they stand in the record). Returns
// text; an empty text when the address is null. A size of 0 writes nothing.
char* FormatIPv4Address(void* unused, const sockaddr_in* address, char* text, uint32_t size);
int32_t SetSocketNonBlocking(int32_t socket);
int32_t SetSocketBlocking(int32_t socket);
// A send that cannot finish within the given seconds fails instead of blocking.
int32_t SetSocketSendTimeout(int32_t socket, uint32_t seconds);
int32_t CloseSocket(int32_t socket);
// True when a TCP socket can be made at all; the probe socket is closed again at once.
bool IsSocketAvailable();
// errno of the last failed socket call on this thread.
int32_t LastSocketError();
