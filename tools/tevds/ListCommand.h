// ListCommand: "tevds list", the devices recorded in the database, as a table or
// as JSON, optionally only those of one type or status. Works on the database
// alone: it starts no search.
#ifndef TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_

#include "tools/tevds/Command.h"

class ListCommand : public Command {
 public:
  ListCommand() : Command(CommandSpec::kList) {}

 protected:
  int Execute(const ArgumentParser& arguments) override;
};

#endif  // TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_
