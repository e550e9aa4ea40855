/*
 * Joins a request's escaped fields with tabs and writes the line with one call and a flush, so a
 * reader of the file finds it there once Write returns.
 */
#include "tests/sim/RequestLog.h"

#include <cerrno>
#include <cstring>

RequestLog::~RequestLog() {
  if (file_ != nullptr) fclose(file_);
}

bool RequestLog::Open(const std::string& path, std::string* error) {
  file_ = fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  return true;
}

void RequestLog::Write(const std::vector<std::string>& fields) {
  if (file_ == nullptr) return;
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += Escape(field);
  }
  line += '\n';
  fputs(line.c_str(), file_);
  fflush(file_);
}

std::string RequestLog::Escape(const std::string& field) {
  std::string out;
  // Unsigned, so that bytes of UTF-8 text from 0x80 up pass through instead of comparing below
  // 0x20.
  for (unsigned char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Backslash, x, two hex digits and the terminator: byte 0x01 becomes \x01.
          char hex[5];
          snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}
