// CommandError: the failure that ends a command, with the message for the user and
// the exit code (ExitCode). Thrown by the tool's classes and caught once, in Tool::Run, which
// prints "tevds: <message>" on standard error and exits with the code.
#ifndef TEVDS_TOOLS_TEVDS_COMMANDERROR_H_
#define TEVDS_TOOLS_TEVDS_COMMANDERROR_H_

#include <stdexcept>
#include <string>

// The exit codes of the tevds command, the same for every subcommand.
enum ExitCode {
  // Done; for check: the device answered and its capabilities were collected.
  ExitOk = 0,
  // The command ran but reached no good result (check: the device is not recorded,
  // did not answer, or its capabilities could not be collected).
  ExitFailure = 1,
  // Bad arguments.
  ExitUsage = 2,
  // The database cannot be opened or created, lacks the two tables or is damaged; for
  // search: the library could not store the last change of a device.
  ExitDatabase = 3,
  // The settings file cannot be read or parsed, or names an unknown interface.
  ExitSettings = 4,
};

class CommandError : public std::runtime_error {
 public:
  CommandError(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}

  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

#endif  // TEVDS_TOOLS_TEVDS_COMMANDERROR_H_
