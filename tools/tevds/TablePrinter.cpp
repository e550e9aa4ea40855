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

namespace {

// The length of the well-formed UTF-8 sequence at `at`, and its code point; 0 when the
// bytes there are not one (a stray continuation byte, a cut or overlong sequence).
size_t DecodeAt(const std::string& text, size_t at, char32_t* point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
  *point = value;
  return length;
}

// Characters that make a terminal do something rather than show something: the C0
// and C1 controls, DEL, and the marks, embeddings, overrides and isolates that
// reorder the text after them.
bool IsHidden(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x061C || point == 0x200E ||
         point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string TablePrinter::Printable(std::string text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const size_t length = DecodeAt(text, at, &point);
    if (length == 0 || IsHidden(point)) {
      shown += '?';
      at += length == 0 ? 1 : length;
      continue;
    }
    shown.append(text, at, length);
    at += length;
  }
  return shown;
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
