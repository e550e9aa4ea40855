// The exit codes of the tevds command, the same for every subcommand.
#ifndef TEVDS_TOOLS_TEVDS_EXITCODE_H_
#define TEVDS_TOOLS_TEVDS_EXITCODE_H_

enum ExitCode {
  // Done; for check: the device answered and its capabilities were collected.
  kExitOk = 0,
  // The command ran but reached no good result (check: the device is not recorded,
  // did not answer, or its capabilities could not be collected).
  kExitFailure = 1,
  // Bad arguments.
  kExitUsage = 2,
  // The database cannot be opened or created, or lacks the two tables.
  kExitDatabase = 3,
  // The settings file cannot be read or parsed, or names an unknown interface.
  kExitSettings = 4,
};

#endif  // TEVDS_TOOLS_TEVDS_EXITCODE_H_
