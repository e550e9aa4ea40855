/*
 * Collects headings and rows and lays them out only in Print, because a column's width is not
 * known until its last cell is there. Columns have to be added before rows, since AddRow cuts or
 * fills each row to the number of headings at that moment.
 */
#include "tools/tevds/TablePrinter.h"

#include <algorithm>

#include "tools/tevds/TerminalText.h"

void TablePrinter::AddColumn(const std::string& heading, Alignment alignment) {
  headings_.push_back(heading);
  alignments_.push_back(alignment);
}

void TablePrinter::AddRow(std::vector<std::string> cells) {
  cells.resize(headings_.size());
  // Made printable before storing, so the widths measured later belong to the very text that is
  // written.
  for (std::string& cell : cells) cell = TerminalText::Printable(cell);
  rows_.push_back(std::move(cells));
}

void TablePrinter::Print(std::ostream& out) const {
  std::vector<size_t> widths;
  for (const std::string& heading : headings_) widths.push_back(TerminalText::Width(heading));
  for (const std::vector<std::string>& row : rows_) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], TerminalText::Width(row[column]));
    }
  }
  PrintLine(out, headings_, widths);
  for (const std::vector<std::string>& row : rows_) PrintLine(out, row, widths);
}

void TablePrinter::PrintLine(std::ostream& out, const std::vector<std::string>& cells,
                             const std::vector<size_t>& widths) const {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    // The difference cannot go below zero, since Print took the maximum over these same cells:
    // "12" under ORDER gets 5 - 2 = 3 spaces, put in front when right-aligned.
    const std::string padding(widths[column] - TerminalText::Width(cells[column]), ' ');
    const bool last = column + 1 == cells.size();
    if (column > 0) line += "  ";
    if (alignments_[column] == Right) {
      line += padding + cells[column];
    } else {
      line += cells[column] + (last ? "" : padding);
    }
  }
  out << line << "\n";
}
