/* The byte-order functions the shared test sources take from <arpa/inet.h>. */
#ifndef TOLVEX_TEST_COMPAT_ARPA_INET_H
#define TOLVEX_TEST_COMPAT_ARPA_INET_H
#include <winsock2.h>
/* windows.h maps CreateEvent to CreateEventA; the platform layer has its own. */
#undef CreateEvent
#endif
