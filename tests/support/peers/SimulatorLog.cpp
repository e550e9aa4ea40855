/*
 * Turns the simulator's tab-separated request log into Line records and lets a test wait for one.
 * WaitFor polls by calling Read, which cuts the file at newlines and hands each piece to Parse.
 * Parse splits at tabs and unescapes each field. No state is kept between calls, so each poll
 * reads the whole file again and also sees lines written before the wait began.
 */
#include "tests/support/peers/SimulatorLog.h"

#include <strings.h>

#include <fstream>
#include <thread>

namespace {

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    char next = field[++i];
    if (next == 't') {
      out += '\t';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'x' && i + 2 < field.size()) {
      // Both hex digits must lie inside the field: \x41 gives 'A', while \x4 at the end of a field
      // falls through and gives "x4".
      out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    size_t tab = text.find('\t', at);
    // Unescaping comes after the cut, so an escaped tab stays inside its field. For the last field
    // the huge length is clamped by substr.
    fields.push_back(Unescape(text.substr(at, tab - at)));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

}  // namespace

std::string SimulatorLog::Line::Header(const std::string& name, bool* found) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      if (found != nullptr) *found = true;
      return value;
    }
  }
  if (found != nullptr) *found = false;
  return "";
}

bool SimulatorLog::Parse(const std::string& text, Line* line) {
  std::vector<std::string> fields = Split(text);
  if (fields.size() < 5) return false;
  *line = Line();
  line->kind = fields[0];
  line->udn = fields[1];
  line->from = fields[2];
  line->method = fields[3];
  line->target = fields[4];
  for (size_t i = 5; i < fields.size(); ++i) {
    // The first ": " divides, so "User-Agent: a: b" keeps "a: b" as its value.
    size_t colon = fields[i].find(": ");
    if (colon == std::string::npos) return false;
    line->headers.emplace_back(fields[i].substr(0, colon), fields[i].substr(colon + 2));
  }
  return true;
}

std::vector<SimulatorLog::Line> SimulatorLog::Read(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream file(path, std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t at = 0;
  while (true) {
    size_t newline = contents.find('\n', at);
    // A line without its newline is still being written.
    if (newline == std::string::npos) break;
    Line line;
    if (Parse(contents.substr(at, newline - at), &line)) lines.push_back(std::move(line));
    at = newline + 1;
  }
  return lines;
}

bool SimulatorLog::WaitFor(const std::string& path, const Predicate& match,
                           std::chrono::milliseconds timeout, Line* found) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The log is read before the deadline is checked, so even a zero timeout gets one look.
    for (const Line& line : Read(path)) {
      if (match(line)) {
        if (found != nullptr) *found = line;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The simulator appends as it receives; look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
