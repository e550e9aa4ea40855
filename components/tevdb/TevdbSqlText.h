// TevdbSqlText: what the component needs to know of a statement's text without
// running it: where the next statement begins, and whether a statement controls a
// transaction. Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBSQLTEXT_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBSQLTEXT_H_

class TevdbSqlText {
 public:
  virtual ~TevdbSqlText() = default;

  // The first character of `sql` (NUL-terminated UTF-8) that is not white space, a
  // comment (-- to the end of the line, /* to */ or to the end) or a semicolon: the
  // start of the next statement, or the terminating NUL when no statement follows.
  static const char* SkipEmpty(const char* sql);

  // True when the statement `sql` begins with BEGIN, COMMIT, END, ROLLBACK or
  // SAVEPOINT (in any case, after white space and comments): it starts or ends a
  // transaction rather than reading or changing rows.
  static bool IsTransactionControl(const char* sql);
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBSQLTEXT_H_
