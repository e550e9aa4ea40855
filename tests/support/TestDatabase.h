// TestDatabase: a fresh database file made from schema/server.sql in a temporary
// folder, which the tevdb component uses while the object lives.
//
// The constructor names the file in the registry, as a host names its database
// (a RegistryFile::HostValue): in every RegistryFile alive, or in one of its own
// when none is; the destructor names the database named before (if any) again and
// removes the folder. Create it on the test's main thread before starting anything
// that opens a tevdb.
//
// Exec, Query and Value work on the file directly through SQLite (not through
// tevdb), each on a connection of its own that waits up to five seconds for a lock,
// so they may be called from any thread. They throw std::runtime_error on failure.
// Texts are UTF-8.
#ifndef TEVDS_TESTS_SUPPORT_TESTDATABASE_H_
#define TEVDS_TESTS_SUPPORT_TESTDATABASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RegistryFile.h"
#include "tests/support/TempDir.h"

class TestDatabase {
 public:
  // A cell: std::nullopt for SQL NULL, so NULL and the empty text differ.
  using Cell = std::optional<std::string>;
  using Row = std::vector<Cell>;

  // Creates the database from schema/server.sql; throws std::runtime_error on failure.
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Path() const { return path_; }

  // Runs one or more statements.
  void Exec(const std::string& sql) const;
  // The rows of a query, each cell in column order.
  std::vector<Row> Query(const std::string& sql) const;
  // The first column of the first row of a query; throws when there is no row.
  Cell Value(const std::string& sql) const;

  // True when a new connection cannot read the database at this moment, because
  // another connection holds or awaits its exclusive lock (for instance a writer that
  // waits for readers to finish). Does not wait.
  bool ReadIsBlocked() const;

 private:
  TempDir dir_;
  std::string path_;
  RegistryFile::HostValue database_;
  std::unique_ptr<RegistryFile> ownRegistry_;
};

#endif  // TEVDS_TESTS_SUPPORT_TESTDATABASE_H_
