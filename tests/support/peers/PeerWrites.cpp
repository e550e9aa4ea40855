/*
 * Makes the database changes of a competing writer, each as one transaction between BEGIN
 * IMMEDIATE and COMMIT. The write lock is thus requested at the first statement, so a busy
 * database is met there, before any row is touched. When a later statement throws, no ROLLBACK is
 * issued here; the transaction is left to the connection's owner.
 */
#include "tests/support/peers/PeerWrites.h"

void ReplacePeerCapabilities(SqliteConnection& connection, long serverId, int count) {
  const std::string id = std::to_string(serverId);
  connection.Exec("BEGIN IMMEDIATE");
  connection.Exec("DELETE FROM server_capability_tbl WHERE server_id = " + id);
  for (int order = 0; order < count; ++order) {
    connection.Exec(
        "INSERT INTO server_capability_tbl (server_id, direction, capability_order, "
        "protocolInfo, last_update) VALUES (" +
        id + ", 1, " + std::to_string(order) + ", 'peer-" + std::to_string(order) +
        "', datetime('now', 'localtime'))");
  }
  connection.Exec("COMMIT");
}

void CommitPeerChange(SqliteConnection& connection, long serial) {
  const std::string id = std::to_string(serial);
  connection.Exec("BEGIN IMMEDIATE");
  connection.Exec("CREATE TABLE IF NOT EXISTS peer_tbl (id INTEGER PRIMARY KEY, note TEXT)");
  connection.Exec("INSERT INTO peer_tbl (id, note) VALUES (" + id + ", 'scanned " + id + "')");
  // With rising serials this keeps nine rows: serial 20 deletes the ids below 12 and leaves 12 to
  // 20.
  connection.Exec("DELETE FROM peer_tbl WHERE id < " + std::to_string(serial - 8));
  connection.Exec("COMMIT");
}

std::string LockStatement(const std::string& kind) {
  // A deferred transaction takes its shared lock at the first read, and keeps it
  // until the transaction ends.
  if (kind == "read") return "BEGIN; SELECT count(*) FROM sqlite_master";
  if (kind == "immediate") return "BEGIN IMMEDIATE";
  if (kind == "exclusive") return "BEGIN EXCLUSIVE";
  return "";
}
