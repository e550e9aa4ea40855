#include "tools/tevds/DeviceDatabase.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ServerSchema.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/SqliteStatement.h"

namespace {

// Long enough to ride out the library's own short write transactions.
const int kBusyTimeoutMilliseconds = 5000;

const char kDeviceQuery[] =
    "SELECT s.server_id, s.uuid, s.friendly_name, s.description_uri, s.device_type,"
    " s.ip_address, s.mac_address, s.root_uuid, s.enable_collection, s.connection_status,"
    " s.status, s.last_update,"
    " (SELECT COUNT(*) FROM server_capability_tbl c"
    "  WHERE c.server_id = s.server_id AND c.direction = 1),"
    " (SELECT COUNT(*) FROM server_capability_tbl c"
    "  WHERE c.server_id = s.server_id AND c.direction = 0)"
    " FROM server_tbl s";

[[noreturn]] void FailFile(const std::string& path, const std::string& problem) {
  throw CommandError(kExitDatabase, "database " + path + ": " + problem);
}

// Creates the folders above `path` that do not exist yet.
void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      FailFile(path, "cannot create folder " + folder + ": " + strerror(errno));
    }
  }
}

sqlite3* OpenConnection(const std::string& path) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (result != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    sqlite3_close(db);
    FailFile(path, "cannot open: " + message);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  return db;
}

DeviceRecord ReadRecord(const SqliteStatement& row) {
  DeviceRecord record;
  record.serverId = row.Integer(0).value_or(0);
  record.uuid = row.Text(1);
  record.friendlyName = row.Text(2);
  record.descriptionUri = row.Text(3);
  record.deviceType = row.Integer(4);
  record.ipAddress = row.Text(5);
  record.macAddress = row.Text(6);
  record.rootUuid = row.Text(7);
  record.enableCollection = row.Integer(8);
  record.connectionStatus = row.Integer(9);
  record.status = row.Integer(10);
  record.lastUpdate = row.Text(11);
  record.sourceCount = row.Integer(12).value_or(0);
  record.sinkCount = row.Integer(13).value_or(0);
  return record;
}

}  // namespace

const char DeviceDatabase::kDefaultPath[] = "/var/lib/tevds/tevds.db";

std::string DeviceDatabase::ResolvePath(const std::string& option) {
  if (!option.empty()) return option;
  const char* environment = getenv("TEVDB_DATABASE");
  return environment != nullptr && *environment != '\0' ? environment : kDefaultPath;
}

std::unique_ptr<DeviceDatabase> DeviceDatabase::Open(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) FailFile(path, "does not exist ('tevds search' creates it)");
    FailFile(path, std::string("cannot open: ") + strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) FailFile(path, "is a folder, not a database file");
  std::unique_ptr<DeviceDatabase> database(new DeviceDatabase(OpenConnection(path), path));
  database->CheckTables();
  return database;
}

std::unique_ptr<DeviceDatabase> DeviceDatabase::OpenOrCreate(const std::string& path,
                                                             bool* created) {
  *created = false;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    CreateWithSchema(path);
    *created = true;
  }
  return Open(path);
}

DeviceDatabase::DeviceDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

DeviceDatabase::~DeviceDatabase() { sqlite3_close(db_); }

bool DeviceDatabase::Writable() const { return sqlite3_db_readonly(db_, "main") == 0; }

std::vector<DeviceRecord> DeviceDatabase::ReadDevices() const {
  return Query(" ORDER BY s.server_id", nullptr);
}

std::optional<DeviceRecord> DeviceDatabase::FindDevice(const std::string& uuid) const {
  std::vector<DeviceRecord> found = Query(" WHERE s.uuid = ?1", &uuid);
  if (found.empty()) return std::nullopt;
  return found.front();
}

long long DeviceDatabase::CountPresent() const {
  SqliteStatement count(db_, path_, "SELECT COUNT(*) FROM server_tbl WHERE status = 1");
  return count.Step() ? count.Integer(0).value_or(0) : 0;
}

// The file is made with O_EXCL, so a database that another program creates at the
// same moment is never overwritten; the schema goes in as one transaction.
void DeviceDatabase::CreateWithSchema(const std::string& path) {
  MakeParentFolders(path);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) {
    if (errno == EEXIST) return;
    FailFile(path, std::string("cannot create: ") + strerror(errno));
  }
  close(file);
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  char* error = nullptr;
  if (result == SQLITE_OK) {
    const std::string script = std::string("BEGIN;\n") + kServerSchema + "\nCOMMIT;";
    result = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  }
  const std::string message =
      error != nullptr ? error : (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
  sqlite3_free(error);
  sqlite3_close(db);
  if (result != SQLITE_OK) {
    unlink(path.c_str());
    FailFile(path, "cannot create the tables: " + message);
  }
}

void DeviceDatabase::CheckTables() const {
  SqliteStatement tables(db_, path_,
                         "SELECT name FROM sqlite_master WHERE type = 'table'"
                         " AND name IN ('server_tbl', 'server_capability_tbl')");
  bool servers = false;
  bool capabilities = false;
  while (tables.Step()) {
    const std::string name = tables.Text(0);
    servers = servers || name == "server_tbl";
    capabilities = capabilities || name == "server_capability_tbl";
  }
  if (servers && capabilities) return;
  const std::string missing = !servers && !capabilities ? "server_tbl and server_capability_tbl"
                              : !servers                ? "server_tbl"
                                                        : "server_capability_tbl";
  FailFile(path_, "has no table " + missing +
                      " (not a tevds database; give a new file to 'tevds search' to create one)");
}

std::vector<DeviceRecord> DeviceDatabase::Query(const std::string& where,
                                                const std::string* uuid) const {
  SqliteStatement rows(db_, path_, kDeviceQuery + where);
  if (uuid != nullptr) rows.BindText(1, *uuid);
  std::vector<DeviceRecord> records;
  while (rows.Step()) records.push_back(ReadRecord(rows));
  return records;
}
