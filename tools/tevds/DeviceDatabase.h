// DeviceDatabase: the tool's own connection to the shared database, to create it
// with the schema when it does not exist yet and to read the devices the library
// recorded in server_tbl and server_capability_tbl.
//
// The tool is a host of the library and owns the schema, so it talks to SQLite
// directly. It only reads the two tables (the library writes them); each query is a
// statement of its own, so no lock is held between queries and the library's writes
// go on meanwhile. Every failure throws CommandError (kExitDatabase) with a message
// naming the file. One thread.
#ifndef TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_
#define TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/tevds/DeviceRecord.h"

struct sqlite3;

class DeviceDatabase {
 public:
  // The default database file of the library (and of the tool).
  static const char kDefaultPath[];

  // The database file to use: `option` when not empty, else the environment variable
  // TEVDB_DATABASE when set and not empty, else kDefaultPath.
  static std::string ResolvePath(const std::string& option);

  // Opens the existing database at `path`. Fails when the file does not exist, cannot
  // be opened, is not an SQLite database, or lacks server_tbl or
  // server_capability_tbl.
  static std::unique_ptr<DeviceDatabase> Open(const std::string& path);
  // As Open, but when no file exists at `path` first creates it (and its missing
  // folders) with the schema of the two tables; *created tells whether it did. A file
  // that could not be given the schema is removed again.
  static std::unique_ptr<DeviceDatabase> OpenOrCreate(const std::string& path, bool* created);

  ~DeviceDatabase();
  DeviceDatabase(const DeviceDatabase&) = delete;
  DeviceDatabase& operator=(const DeviceDatabase&) = delete;

  const std::string& path() const { return path_; }
  // False when SQLite could open the file for reading only (the library's writes
  // would then fail).
  bool Writable() const;

  // Every row of server_tbl with its capability counts, in server_id order.
  std::vector<DeviceRecord> ReadDevices() const;
  // The row of the device `uuid`, or none when it is not recorded.
  std::optional<DeviceRecord> FindDevice(const std::string& uuid) const;
  // The number of rows whose status is 1 (present).
  long long CountPresent() const;

 private:
  DeviceDatabase(sqlite3* db, std::string path);

  static void CreateWithSchema(const std::string& path);
  void CheckTables() const;
  std::vector<DeviceRecord> Query(const std::string& where, const std::string* uuid) const;

  sqlite3* db_;
  std::string path_;
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_
