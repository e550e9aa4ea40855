// ListCommand: "tevds list", the devices recorded in the database, as a table or
// as JSON. Works on the database alone: it starts no search.
#ifndef TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_

#include "tools/tevds/Command.h"

class ListCommand : public Command {
 public:
  const char* Name() const override { return "list"; }
  const char* Summary() const override { return "show the recorded devices"; }

 protected:
  const char* Description() const override;
  void Declare(ArgumentParser* parser) const override;
  int Execute(const ArgumentParser& arguments) override;
};

#endif  // TEVDS_TOOLS_TEVDS_LISTCOMMAND_H_
