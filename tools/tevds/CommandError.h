// CommandError: the failure that ends a command, with the message for the user and
// the exit code. Thrown by the tool's classes and caught once, in Tool::Run, which
// prints "tevds: <message>" on standard error and exits with the code.
#ifndef TEVDS_TOOLS_TEVDS_COMMANDERROR_H_
#define TEVDS_TOOLS_TEVDS_COMMANDERROR_H_

#include <stdexcept>
#include <string>

#include "tools/tevds/ExitCode.h"

class CommandError : public std::runtime_error {
 public:
  CommandError(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}

  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

#endif  // TEVDS_TOOLS_TEVDS_COMMANDERROR_H_
