/*
 * Opens or creates the SQLite database, checks it, and reads or deletes device rows through one
 * connection. OpenOrCreate makes a missing file with CreateWithSchema and then goes through Open
 * like any other caller; Open connects and runs CheckTables and CheckIntegrity before it hands out
 * the object. Device reads go through Query, which appends a condition to DeviceQuery and turns
 * each row into a record with ReadRecord. Failures found here end in FailFile, which throws with
 * the file's path in the message.
 */
#include "tools/tevds/DeviceDatabase.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "ServerSchema.h"
#include "db/ServerTables.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/SqliteStatement.h"

namespace {

// Long enough to ride out the library's own short write transactions.
const int BusyTimeoutMilliseconds = 5000;

// A file that cannot be examined counts as 0 bytes, which suits the write-ahead log: it is often
// absent.
long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// Each row with its numbers of Source and Sink capabilities.
const std::string DeviceQuery =
    "SELECT s.server_id, s.uuid, s.friendly_name, s.description_uri, s.device_type,"
    " s.ip_address, s.mac_address, s.root_uuid, s.enable_collection, s.connection_status,"
    " s.status, s.last_update,"
    " (SELECT COUNT(*) FROM server_capability_tbl c"
    "  WHERE c.server_id = s.server_id AND c.direction = " +
    std::to_string(DirectionSource) +
    "),"
    " (SELECT COUNT(*) FROM server_capability_tbl c"
    "  WHERE c.server_id = s.server_id AND c.direction = " +
    std::to_string(DirectionSink) +
    ")"
    " FROM server_tbl s";

// Marked noreturn so that callers can go on after it without a return of their own.
[[noreturn]] void FailFile(const std::string& path, const std::string& problem) {
  throw CommandError(ExitDatabase, "database " + path + ": " + problem);
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  // "tevds.db" gives ".", "/tevds.db" gives "/", and "/data/tevds.db" gives "/data". The root
  // needs its own case because cutting at position 0 would leave an empty name.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

sqlite3* OpenConnection(const std::string& path) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a file that vanished since the caller looked is an error, not a new
  // empty database. For a write-protected file SQLite falls back to reading only, which
  // RequireWritable detects later.
  const int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (result != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it must still be closed.
    // The message is copied first because its text belongs to the connection.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    sqlite3_close(db);
    FailFile(path, "cannot open: " + message);
  }
  sqlite3_busy_timeout(db, BusyTimeoutMilliseconds);
  return db;
}

// The numbers are column positions in DeviceQuery, counted from 0, so a column added or moved
// there must be changed here too. Codes that may be NULL stay optional; a NULL id or count becomes
// 0.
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

std::unique_ptr<DeviceDatabase> DeviceDatabase::Open(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // A missing file gets its own message because the user can cure it with a search; other
    // causes, such as a folder that may not be entered, show the system's text.
    if (errno == ENOENT) FailFile(path, "does not exist ('tevds search' creates it)");
    FailFile(path, std::string("cannot open: ") + strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) FailFile(path, "is a folder, not a database file");
  // The object owns the connection from here on, so a check that throws below still closes it.
  std::unique_ptr<DeviceDatabase> database(new DeviceDatabase(OpenConnection(path), path));
  // The tables are looked for first, so that a file of another kind is reported as such before
  // time goes into reading all of it.
  database->CheckTables();
  database->CheckIntegrity();
  return database;
}

std::unique_ptr<DeviceDatabase> DeviceDatabase::OpenOrCreate(const std::string& path,
                                                             bool* created) {
  *created = false;
  struct stat info;
  // ENOTDIR, where a part of the path is a file, also goes to CreateWithSchema, whose message then
  // says that creating failed. Other errors are left to Open to report.
  if (stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    CreateWithSchema(path);
    *created = true;
  }
  return Open(path);
}

DeviceDatabase::DeviceDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

// sqlite3_close refuses while statements are still open, so each method keeps its statements local
// and they are gone by now.
DeviceDatabase::~DeviceDatabase() { sqlite3_close(db_); }

void DeviceDatabase::RequireWritable() const {
  if (sqlite3_db_readonly(db_, "main") != 0) FailFile(path_, "can be read but not written");
}

std::vector<DeviceRecord> DeviceDatabase::ReadDevices() const {
  return Query(" ORDER BY s.server_id", nullptr);
}

std::optional<DeviceRecord> DeviceDatabase::FindDevice(const std::string& uuid) const {
  // The UDN is bound as ?1, not pasted into the SQL, so quotes in it do no harm to the statement.
  std::vector<DeviceRecord> found = Query(" WHERE s.uuid = ?1", &uuid);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<DeviceDatabase::Capability> DeviceDatabase::ReadCapabilities(long long serverId) const {
  // Direction is 1 for Source and 0 for Sink, so descending order puts Source first. The rowid
  // settles ties between equal capability_order values, which keeps the listing the same from run
  // to run.
  SqliteStatement rows(db_, path_,
                       "SELECT direction, capability_order, protocolInfo, last_update"
                       " FROM server_capability_tbl WHERE server_id = ?1"
                       " ORDER BY direction DESC, capability_order, rowid");
  rows.BindInteger(1, serverId);
  std::vector<Capability> capabilities;
  while (rows.Step()) {
    capabilities.push_back({rows.Integer(0), rows.Integer(1), rows.Text(2), rows.Text(3)});
  }
  return capabilities;
}

// Runs one query for each UDN; one that is not recorded adds nothing. The queries share no
// transaction, so a change made meanwhile can show in the later ones.
long long DeviceDatabase::CountPresent(const std::set<std::string>& uuids) const {
  long long present = 0;
  for (const std::string& uuid : uuids) {
    const std::optional<DeviceRecord> device = FindDevice(uuid);
    if (device && device->status == StatusPresent) ++present;
  }
  return present;
}

// BEGIN IMMEDIATE takes the write lock at once (waiting for it as any statement
// does), so the rows counted are the rows deleted.
DeviceDatabase::Forgotten DeviceDatabase::Forget(const std::string& uuid) const {
  // Shared by the count and both deletes so that they select the same devices: the one named and
  // those that have it as their root.
  const char Rows[] = " FROM server_tbl WHERE uuid = ?1 OR root_uuid = ?1";
  Forgotten forgotten;
  // Stands outside the try block because when it fails there is no transaction to roll back.
  Exec("BEGIN IMMEDIATE");
  try {
    SqliteStatement devices(db_, path_, std::string("SELECT COUNT(*)") + Rows);
    devices.BindText(1, uuid);
    if (devices.Step()) forgotten.devices = devices.Integer(0).value_or(0);
    // Capabilities go before their devices: the inner SELECT finds the ids in server_tbl, and once
    // those rows were deleted it would match nothing.
    SqliteStatement capabilities(
        db_, path_,
        std::string("DELETE FROM server_capability_tbl WHERE server_id IN (SELECT server_id") +
            Rows + ")");
    capabilities.BindText(1, uuid);
    capabilities.Step();
    // Must be read before the next DELETE, which replaces the count.
    forgotten.capabilities = sqlite3_changes(db_);
    SqliteStatement rows(db_, path_, std::string("DELETE") + Rows);
    rows.BindText(1, uuid);
    rows.Step();
    Exec("COMMIT");
  } catch (...) {
    // Calls SQLite directly instead of Exec, so that a failing rollback cannot throw in place of
    // the error that led here.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return forgotten;
}

// The file is made with O_EXCL, so a database that another program creates at the
// same moment is never overwritten; the schema goes in as one transaction. The
// library keeps the row of server_id 1 present whatever it finds (it belongs to the
// database's owner), so no device is given that number: the sequence starts above it.
void DeviceDatabase::CreateWithSchema(const std::string& path) {
  struct stat folder;
  if (stat(FolderOf(path).c_str(), &folder) != 0) {
    FailFile(path, "cannot create: folder " + FolderOf(path) + ": " + strerror(errno));
  }
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) {
    // Another program made the file first; it is left as it is, and the Open that follows checks
    // it.
    if (errno == EEXIST) return;
    FailFile(path, std::string("cannot create: ") + strerror(errno));
  }
  // The file is still empty, which SQLite accepts as a new database.
  close(file);
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  char* error = nullptr;
  if (result == SQLITE_OK) {
    // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. The sequence row comes after the schema because SQLite makes sqlite_sequence
    // along with the first AUTOINCREMENT table. With seq at 1, the first device gets server_id 2.
    const std::string script = std::string("PRAGMA journal_mode = WAL;\nBEGIN;\n") + ServerSchema +
                               "\nINSERT INTO sqlite_sequence (name, seq) VALUES ('server_tbl', 1);"
                               "\nCOMMIT;";
    result = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  }
  // Copied before the two calls below release the memory it may come from.
  const std::string message =
      error != nullptr ? error : (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
  sqlite3_free(error);
  sqlite3_close(db);
  if (result != SQLITE_OK) {
    // The connection is already closed, so the file can go together with the log and shared-memory
    // files that WAL mode may have left beside it.
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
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
  // Names just what is absent: with server_tbl alone present, the message speaks of
  // server_capability_tbl.
  const std::string missing = !servers && !capabilities ? "server_tbl and server_capability_tbl"
                              : !servers                ? "server_tbl"
                                                        : "server_capability_tbl";
  FailFile(path_, "has no table " + missing +
                      " (not a tevds database; give a new file to 'tevds search' to create one)");
}

// A database found damaged would have its rows doubled or lost by the library's
// writes. integrity_check stops with an error on a page it cannot read at all; the
// quick check then says where that page is.
void DeviceDatabase::CheckIntegrity() const {
  // The log counts too, as it can hold pages not yet in the main file: 100 MiB with a 40 MiB log
  // is over the limit of 128 and gets quick_check.
  const bool whole = FileSize(path_) + FileSize(path_ + "-wal") <= IntegrityCheckLimitBytes;
  std::string pragma = whole ? "integrity_check" : "quick_check";
  std::string problem;
  if (!FindProblem(pragma, &problem) && whole) {
    pragma = "quick_check";
    // When the second check cannot read the file either, SQLite's own error text serves as the
    // problem.
    if (!FindProblem(pragma, &problem)) problem = sqlite3_errmsg(db_);
  }
  if (!problem.empty()) {
    FailFile(path_, "is damaged (PRAGMA " + pragma + ": " + problem +
                        "); repair it, or give 'tevds search' a new file");
  }
}

bool DeviceDatabase::FindProblem(const std::string& pragma, std::string* problem) const {
  // Declared outside the try block, so the statement still exists when the handler asks the
  // connection for its error code.
  SqliteStatement check(db_, path_, "PRAGMA " + pragma);
  try {
    while (check.Step() && problem->empty()) {
      // "ok", or the faults, one a line, after a line naming the database they are in.
      std::istringstream lines(check.Text(0));
      std::string line;
      while (std::getline(lines, line) && problem->empty()) {
        // Keeps the first fault only, enough for a one-line message. Lines that begin with "*** "
        // are headings naming the database, not faults.
        if (line != "ok" && line.compare(0, 4, "*** ") != 0) *problem = line;
      }
    }
  } catch (const CommandError&) {
    // Only SQLITE_CORRUPT speaks of damage. Other errors, such as a lock held too long, are passed
    // on so that they are not reported as a broken file.
    if (sqlite3_errcode(db_) != SQLITE_CORRUPT) throw;
    return false;
  }
  return true;
}

void DeviceDatabase::Exec(const std::string& sql) const {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied and SQLite's buffer freed before FailFile throws, since nothing after the
    // throw would run.
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    FailFile(path_, message);
  }
}

// `where` is SQL text that must begin with a blank, because it is joined straight to the end of
// DeviceQuery. `uuid` is null when that text has no ?1 to fill.
std::vector<DeviceRecord> DeviceDatabase::Query(const std::string& where,
                                                const std::string* uuid) const {
  SqliteStatement rows(db_, path_, DeviceQuery + where);
  if (uuid != nullptr) rows.BindText(1, *uuid);
  std::vector<DeviceRecord> records;
  while (rows.Step()) records.push_back(ReadRecord(rows));
  return records;
}
