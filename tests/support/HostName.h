// LocalHostName: this machine's host name as the system's resolver library gives it
// (gethostname; on Windows Winsock's), for tests that compare the platform's
// GetComputerNameExW with an independent source. Throws std::runtime_error when the
// name cannot be had.
#ifndef TEVDS_TESTS_SUPPORT_HOSTNAME_H_
#define TEVDS_TESTS_SUPPORT_HOSTNAME_H_

#include <string>

std::string LocalHostName();

#endif  // TEVDS_TESTS_SUPPORT_HOSTNAME_H_
