// DeviceDatabase: the tool's own connection to the shared database, to create it
// with the schema when it does not exist yet, to read the devices the library
// recorded in server_tbl and server_capability_tbl, and to forget a device.
//
// The tool is a host of the library and owns the schema, so it talks to SQLite
// directly. Each query is a statement of its own, so no lock is held between
// queries and the library's writes go on meanwhile; a busy database is waited for
// (five seconds at most). Every failure throws CommandError (ExitDatabase) with a
// message naming the file. One thread.
#ifndef TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_
#define TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/tevds/DeviceRecord.h"

struct sqlite3;

class DeviceDatabase {
 public:
  // The size of a database (with its write-ahead log) up to which Open checks it with
  // PRAGMA integrity_check, which also finds an index out of step with its table:
  // quick_check takes the indexes on trust, and the library's writes would then make
  // it worse (a second row for a stored UDN). At this size it costs about 0.2 s
  // (10,000 devices of 40 entries are 65 MiB: 0.11 s, against 0.06 s for
  // quick_check); a larger file gets quick_check, which reads every page too.
  static constexpr long long IntegrityCheckLimitBytes = 128LL << 20;

  // One row of server_capability_tbl.
  struct Capability {
    std::optional<long long> direction;  // 1 Source, 0 Sink
    std::optional<long long> order;
    std::string protocolInfo;
    std::string lastUpdate;
  };
  // What Forget removed.
  struct Forgotten {
    long long devices = 0;
    long long capabilities = 0;
  };

  // Opens the existing database at `path`. Fails when the file does not exist, cannot
  // be opened, is not an SQLite database, lacks server_tbl or server_capability_tbl,
  // or is damaged: PRAGMA integrity_check finds a fault, or for a file (with its
  // write-ahead log) of more than IntegrityCheckLimitBytes, where that would take
  // long, PRAGMA quick_check does.
  static std::unique_ptr<DeviceDatabase> Open(const std::string& path);
  // As Open, but when no file exists at `path` first creates it with the schema of
  // the two tables, in WAL mode, so that readers never wait for the library's
  // writes; *created tells whether it did. The folder must exist: none is created.
  // A file that could not be given the schema is removed again.
  static std::unique_ptr<DeviceDatabase> OpenOrCreate(const std::string& path, bool* created);

  ~DeviceDatabase();
  DeviceDatabase(const DeviceDatabase&) = delete;
  DeviceDatabase& operator=(const DeviceDatabase&) = delete;

  const std::string& path() const { return path_; }
  // Throws CommandError (ExitDatabase) when SQLite could open the file for reading
  // only, so that every write (the library's too) would fail.
  void RequireWritable() const;

  // Every row of server_tbl with its capability counts, in server_id order.
  std::vector<DeviceRecord> ReadDevices() const;
  // The row of the device `uuid`, or none when it is not recorded.
  std::optional<DeviceRecord> FindDevice(const std::string& uuid) const;
  // The capability rows of the server `serverId`: Source before Sink, each in its order.
  std::vector<Capability> ReadCapabilities(long long serverId) const;
  // How many of the devices `uuids` are recorded present (status 1).
  long long CountPresent(const std::set<std::string>& uuids) const;
  // Removes the device `uuid`, the devices recorded under it as their root, and the
  // capabilities of all of them, in one transaction. Nothing when none is recorded.
  Forgotten Forget(const std::string& uuid) const;

 private:
  DeviceDatabase(sqlite3* db, std::string path);

  static void CreateWithSchema(const std::string& path);
  void CheckTables() const;
  void CheckIntegrity() const;
  // The first fault the check `pragma` finds, into *problem (left empty when none);
  // false when the check could not read the file (SQLITE_CORRUPT).
  bool FindProblem(const std::string& pragma, std::string* problem) const;
  void Exec(const std::string& sql) const;
  std::vector<DeviceRecord> Query(const std::string& where, const std::string* uuid) const;

  sqlite3* db_;
  std::string path_;
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICEDATABASE_H_
