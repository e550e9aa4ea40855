// DescriptionWriter: writes the UPnP description document of a root device (with
// its embedded devices) and the service descriptions it refers to into a folder,
// which the device's context then serves.
#ifndef TEVDS_TESTS_SIM_DESCRIPTIONWRITER_H_
#define TEVDS_TESTS_SIM_DESCRIPTIONWRITER_H_

#include <string>

#include "tests/sim/DeviceConfig.h"

class DescriptionWriter {
 public:
  // The name of the description document inside the folder.
  static const char kDescriptionFile[];

  // The URL paths of a device's ConnectionManager (the device must have one).
  static std::string ConnectionManagerType(const DeviceConfig& device);
  static std::string ConnectionManagerControlPath(const DeviceConfig& device);

  // Writes kDescriptionFile and one service description per service of `root` and
  // its embedded devices into the existing `folder`. Returns false with a message in
  // `error` when a file cannot be written. The description is the one GUPnP's device
  // side builds the device from: without the hostile texts of the configuration.
  static bool Write(const DeviceConfig& root, const std::string& folder, std::string* error);
  // The same with the description document named `descriptionFile`, for roots that
  // share one folder (their service descriptions are named by device index, so they
  // never collide).
  static bool Write(const DeviceConfig& root, const std::string& folder,
                    const std::string& descriptionFile, std::string* error);
  // Writes the description document again as devices are to be served it: with the
  // hostile texts (URLBase, control URLs). GUPnP serves the file as it is on disk.
  static bool WriteServed(const DeviceConfig& root, const std::string& folder,
                          const std::string& descriptionFile, std::string* error);
  // The description of `root`, served (with the hostile texts) or not.
  static std::string Text(const DeviceConfig& root, bool served);
};

#endif  // TEVDS_TESTS_SIM_DESCRIPTIONWRITER_H_
