// ForgetCommand: "tevds forget UDN", removes a device from the database: its row,
// the rows of the devices embedded in it and their capabilities, in one
// transaction. Works on the database alone.
#ifndef TEVDS_TOOLS_TEVDS_FORGETCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_FORGETCOMMAND_H_

#include "tools/tevds/Command.h"

class ForgetCommand : public Command {
 public:
  ForgetCommand() : Command(CommandSpec::kForget) {}

 protected:
  int Execute(const ArgumentParser& arguments) override;
};

#endif  // TEVDS_TOOLS_TEVDS_FORGETCOMMAND_H_
