// TablePrinter: a text table whose columns are padded to their widest cell.
//
// Widths count UTF-8 characters, so names with accents line up. Columns are two
// spaces apart; numeric columns are right-aligned; the last column is not padded.
// Control characters in a cell (a device's name may hold any: C0, DEL, C1), the
// bidirectional marks, embeddings, overrides and isolates, and bytes that are not
// UTF-8 are shown as '?', so that they can neither break the lines, reach the
// terminal nor reorder what is shown.
#ifndef TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_
#define TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_

#include <ostream>
#include <string>
#include <vector>

class TablePrinter {
 public:
  enum Alignment { kLeft, kRight };

  void AddColumn(const std::string& heading, Alignment alignment = kLeft);
  // A row of one cell per column; missing cells are empty, extra cells are dropped.
  void AddRow(std::vector<std::string> cells);
  // Writes the heading line and the rows.
  void Print(std::ostream& out) const;

  // The number of characters of a UTF-8 text.
  static size_t Width(const std::string& text);
  // `text` with every such character (or stray byte) replaced by one '?'.
  static std::string Printable(std::string text);

 private:
  void PrintLine(std::ostream& out, const std::vector<std::string>& cells,
                 const std::vector<size_t>& widths) const;

  std::vector<std::string> headings_;
  std::vector<Alignment> alignments_;
  std::vector<std::vector<std::string>> rows_;
};

#endif  // TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_
