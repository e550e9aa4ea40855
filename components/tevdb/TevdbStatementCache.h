// TevdbStatementCache: the statements a connection has prepared, kept for the next
// call with the very same text, so that SQLite parses a statement once however often
// it runs (BEGIN IMMEDIATE, COMMIT, the fixed queries of a maintenance pass).
// Internal to the component.
//
// A statement handed out is reset when it comes back, so that a kept statement holds
// no lock and no read transaction between calls; statements beyond the capacity are
// finalized, the one used longest ago first. One cache per connection, used on the
// thread that uses the connection.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTCACHE_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTCACHE_H_

#include <sqlite3.h>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class TevdbStatementCache {
 public:
  static constexpr size_t Capacity = 32;

  // A prepared statement on loan from the cache; it goes back (reset) when the
  // object goes. Moveable, not copyable.
  class Loan {
   public:
    Loan() = default;
    Loan(TevdbStatementCache* cache, std::string text, sqlite3_stmt* statement, bool keep)
        : cache_(cache), text_(std::move(text)), statement_(statement), keep_(keep) {}
    ~Loan();
    Loan(Loan&& other) noexcept;
    Loan& operator=(Loan&& other) noexcept;
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    sqlite3_stmt* get() const { return statement_; }

   private:
    TevdbStatementCache* cache_ = nullptr;
    std::string text_;
    sqlite3_stmt* statement_ = nullptr;
    bool keep_ = false;
  };

  // `connection` must outlive the cache.
  explicit TevdbStatementCache(sqlite3* connection) : connection_(connection) {}
  // Finalizes every statement kept.
  virtual ~TevdbStatementCache();
  TevdbStatementCache(const TevdbStatementCache&) = delete;
  TevdbStatementCache& operator=(const TevdbStatementCache&) = delete;

  // The statement of `sql` (NUL-terminated UTF-8, starting at its statement): a kept
  // one prepared from the same text, or a new one. `*rc` is sqlite3_prepare_v2's
  // primary result code and `*tail` where the text's first statement ends (for a
  // kept statement: the end of the text, whose rest held no statement before either);
  // the loan is empty when preparing failed or the text held no statement.
  // Statements whose text holds a second statement are never kept.
  Loan Prepare(const char* sql, int* rc, const char** tail);

 private:
  // Takes a statement back: reset, and kept when `keep` and there is memory to keep
  // it (finalized otherwise). Never throws: loans come back from destructors.
  void Return(std::string text, sqlite3_stmt* statement, bool keep);

  using Entry = std::pair<std::string, sqlite3_stmt*>;
  sqlite3* connection_;
  std::list<Entry> entries_;  // the most recently returned first
  // Keys are views of the texts held in entries_.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> byText_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTCACHE_H_
