// PeerWrites: the changes that a second program of the shared database makes in the
// tests, on a SqliteConnection of its own. The tests run them in a thread of their
// own (LocalSecondWriter) or in another process (tevds-dbpeer). Each throws
// std::runtime_error when a statement fails.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_PEERWRITES_H_
#define TEVDS_TESTS_SUPPORT_PEERS_PEERWRITES_H_

#include <string>

#include "tests/support/fixtures/SqliteConnection.h"

// Replaces the capability rows of `serverId` by `count` rows of its own, Source
// entries "peer-0", "peer-1", ..., in one transaction: what a second searcher that
// records the same device does.
void ReplacePeerCapabilities(SqliteConnection& connection, long serverId, int count);

// Commits one small change to a table of its own, peer_tbl (made when missing), which
// keeps its last few rows: what a media library scanner writing the database all the
// time does.
void CommitPeerChange(SqliteConnection& connection, long serial);

// The BEGIN statement that takes each kind of lock of DatabaseLock: "read",
// "immediate" or "exclusive"; empty for another name.
std::string LockStatement(const std::string& kind);

#endif  // TEVDS_TESTS_SUPPORT_PEERS_PEERWRITES_H_
