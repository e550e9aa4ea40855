/*
 * Asks the socket library for the host name and turns a failure into an exception.
 */
#include "tests/support/HostName.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <unistd.h>
#endif

#include <stdexcept>

std::string LocalHostName() {
  // One zeroed byte is kept back from gethostname, so the name ends in a null even when cut.
  char name[256] = {};
#if defined(_WIN32)
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  const int result = gethostname(name, sizeof(name) - 1);
  WSACleanup();
#else
  const int result = gethostname(name, sizeof(name) - 1);
#endif
  if (result != 0) throw std::runtime_error("gethostname failed");
  return name;
}
