#include "components/tevdb/TevdbStatementCache.h"

#include <new>

#include "components/tevdb/TevdbSqlText.h"

TevdbStatementCache::Loan::~Loan() {
  if (statement_ != nullptr) cache_->Return(std::move(text_), statement_, keep_);
}

TevdbStatementCache::Loan::Loan(Loan&& other) noexcept
    : cache_(other.cache_),
      text_(std::move(other.text_)),
      statement_(other.statement_),
      keep_(other.keep_) {
  // Left set, the statement would be returned twice.
  other.statement_ = nullptr;
}

TevdbStatementCache::Loan& TevdbStatementCache::Loan::operator=(Loan&& other) noexcept {
  if (this != &other) {
    if (statement_ != nullptr) cache_->Return(std::move(text_), statement_, keep_);
    cache_ = other.cache_;
    text_ = std::move(other.text_);
    statement_ = other.statement_;
    keep_ = other.keep_;
    other.statement_ = nullptr;
  }
  return *this;
}

TevdbStatementCache::~TevdbStatementCache() {
  for (Entry& entry : entries_) sqlite3_finalize(entry.second);
}

TevdbStatementCache::Loan TevdbStatementCache::Prepare(const char* sql, int* rc,
                                                       const char** tail) {
  auto kept = byText_.find(std::string_view(sql));
  if (kept != byText_.end()) {
    auto entry = kept->second;
    // The key views the entry's text, so it goes before that text is moved out.
    byText_.erase(kept);
    std::string text = std::move(entry->first);
    sqlite3_stmt* statement = entry->second;
    entries_.erase(entry);
    *rc = SQLITE_OK;
    *tail = sql + text.size();
    return Loan(this, std::move(text), statement, true);
  }
  std::string text(sql);
  sqlite3_stmt* statement = nullptr;
  *rc = sqlite3_prepare_v2(connection_, sql, static_cast<int>(text.size() + 1), &statement, tail) &
        0xFF;
  if (*rc != SQLITE_OK || statement == nullptr) {
    sqlite3_finalize(statement);
    return Loan();
  }
  // A text that goes on after its statement is refused by the caller; kept, it would
  // later pass for the first statement alone.
  bool keep = *TevdbSqlText::SkipEmpty(*tail) == '\0';
  return Loan(this, std::move(text), statement, keep);
}

void TevdbStatementCache::Return(std::string text, sqlite3_stmt* statement, bool keep) {
  // Reset ends what the statement holds (its read transaction, its locks) now.
  sqlite3_reset(statement);
  if (!keep || byText_.count(text) != 0) {
    sqlite3_finalize(statement);
    return;
  }
  // A loan comes back from its destructor, which must not throw: a statement that
  // there is no memory to keep is finalized, as one beyond the capacity is.
  try {
    entries_.emplace_front(std::move(text), statement);
  } catch (const std::bad_alloc&) {
    sqlite3_finalize(statement);
    return;
  }
  try {
    byText_[std::string_view(entries_.front().first)] = entries_.begin();
  } catch (const std::bad_alloc&) {
    sqlite3_finalize(statement);
    entries_.pop_front();
    return;
  }
  if (entries_.size() > Capacity) {
    byText_.erase(entries_.back().first);
    sqlite3_finalize(entries_.back().second);
    entries_.pop_back();
  }
}
