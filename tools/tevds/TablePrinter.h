// TablePrinter: a text table whose columns are padded to their widest cell.
//
// Widths count terminal columns (TerminalText::Width), so names with accents or in
// East Asian scripts line up. Columns are two spaces apart; numeric columns are
// right-aligned; the last column is not padded. Every cell is made printable
// (TerminalText::Printable): a device's name may hold any bytes.
#ifndef TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_
#define TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_

#include <ostream>
#include <string>
#include <vector>

class TablePrinter {
 public:
  enum Alignment { Left, Right };

  void AddColumn(const std::string& heading, Alignment alignment = Left);
  // A row of one cell per column; missing cells are empty, extra cells are dropped.
  void AddRow(std::vector<std::string> cells);
  // Writes the heading line and the rows.
  void Print(std::ostream& out) const;

 private:
  void PrintLine(std::ostream& out, const std::vector<std::string>& cells,
                 const std::vector<size_t>& widths) const;

  std::vector<std::string> headings_;
  std::vector<Alignment> alignments_;
  std::vector<std::vector<std::string>> rows_;
};

#endif  // TEVDS_TOOLS_TEVDS_TABLEPRINTER_H_
