#include "tools/tevds/TablePrinter.h"

#include <algorithm>

void TablePrinter::AddColumn(const std::string& heading, Alignment alignment) {
  headings_.push_back(heading);
  alignments_.push_back(alignment);
}

void TablePrinter::AddRow(std::vector<std::string> cells) {
  cells.resize(headings_.size());
  for (std::string& cell : cells) cell = Printable(std::move(cell));
  rows_.push_back(std::move(cells));
}

void TablePrinter::Print(std::ostream& out) const {
  std::vector<size_t> widths;
  for (const std::string& heading : headings_) widths.push_back(Width(heading));
  for (const std::vector<std::string>& row : rows_) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], Width(row[column]));
    }
  }
  PrintLine(out, headings_, widths);
  for (const std::vector<std::string>& row : rows_) PrintLine(out, row, widths);
}

size_t TablePrinter::Width(const std::string& text) {
  // Continuation bytes (10xxxxxx) do not start a character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string TablePrinter::Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

void TablePrinter::PrintLine(std::ostream& out, const std::vector<std::string>& cells,
                             const std::vector<size_t>& widths) const {
  std::string line;
  for (size_t column = 0; column < cells.size(); ++column) {
    const std::string padding(widths[column] - Width(cells[column]), ' ');
    const bool last = column + 1 == cells.size();
    if (column > 0) line += "  ";
    if (alignments_[column] == kRight) {
      line += padding + cells[column];
    } else {
      line += cells[column] + (last ? "" : padding);
    }
  }
  out << line << "\n";
}
