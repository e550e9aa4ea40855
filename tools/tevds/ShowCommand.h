// ShowCommand: "tevds show UDN", everything recorded about one device: its row and
// its capabilities, as text or as JSON. Works on the database alone.
#ifndef TEVDS_TOOLS_TEVDS_SHOWCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_SHOWCOMMAND_H_

#include <ostream>
#include <vector>

#include "tools/tevds/Command.h"
#include "tools/tevds/DeviceDatabase.h"

class ShowCommand : public Command {
 public:
  ShowCommand() : Command(CommandSpec::kShow) {}

 protected:
  int Execute(const ArgumentParser& arguments) override;

 private:
  static void PrintText(const DeviceRecord& device,
                        const std::vector<DeviceDatabase::Capability>& capabilities,
                        std::ostream& out);
  static void PrintJson(const DeviceRecord& device,
                        const std::vector<DeviceDatabase::Capability>& capabilities,
                        std::ostream& out);
};

#endif  // TEVDS_TOOLS_TEVDS_SHOWCOMMAND_H_
