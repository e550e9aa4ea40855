/*
 * Keeps the headers in a vector under a lock, searched in turn; Snapshot copies them so that the
 * caller can send without holding it.
 */
#include "components/controlpoint/HeaderList.h"

#include <string.h>
#include <strings.h>

bool HeaderList::IsValidName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // strchr also finds the terminating NUL, so 0 is refused separately. Bytes above 127 are in
    // neither set.
    if (!alphanumeric && (c == 0 || strchr("!#$%&'*+-.^_`|~", c) == nullptr)) return false;
  }
  return true;
}

bool HeaderList::IsValidValue(const std::string& value) {
  // The length is given because the text would otherwise end at its NUL.
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void HeaderList::Set(const std::string& name, const std::string& value) {
  MutexLock hold(&lock_);
  for (Header& header : headers_) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
      header = Header(name, value);
      return;
    }
  }
  headers_.emplace_back(name, value);
}

std::vector<HeaderList::Header> HeaderList::Snapshot() const {
  MutexLock hold(&lock_);
  return headers_;
}
