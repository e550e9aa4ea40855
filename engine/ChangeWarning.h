// ChangeWarning: the diagnostics line (engine/Diagnostics.h, a warning) that tells of
// a device's change the library could not store in the database, could not store yet,
// or stored late, and the reading of that line back. This header is the one place
// where the lines are written and read: the tevds command reads them to count the
// devices it could not record.
//
//   the arrival of uuid:X was not stored: database or disk is full (SQLite result 13)
//   the departure of uuid:X is not stored yet: database is locked (SQLite result 5)
//     after 51 tries 100 ms apart; it is tried again until it is stored or the search
//     stops                                            (one line)
//   the departure of uuid:X was stored after 6.2 s
//
// The UDN stands as the device reported it, except that control characters are
// shown as '?', so that a line is always one line. What follows the UDN is the
// library's own text, which never holds the words that end a UDN (" was not
// stored: ", " is not stored yet: ", " was stored after "): a reader takes the UDN
// from after " of " to the last of them.
//
// Header only, so that a host program reads the lines without linking the library's
// internals. Any thread.
#ifndef TEVDS_ENGINE_CHANGEWARNING_H_
#define TEVDS_ENGINE_CHANGEWARNING_H_

#include <string>

struct ChangeWarning {
  // The change: a device recorded, its root device gone, a connection check's outcome,
  // an absent device expired.
  enum Kind { Arrival, Departure, ConnectionCheck, Expiry };
  // What became of it.
  enum State {
    NotStored,     // given up: `detail` says why
    NotStoredYet,  // the database was busy: `detail` says so; the change is tried again
    StoredLate,    // stored after all: `detail` is how long it took, "6.2 s"
  };

  Kind kind = Arrival;
  State state = NotStored;
  std::wstring udn;
  std::wstring detail;

  // The line, without "tevds: warning: " in front.
  std::wstring Text() const {
    std::wstring printable = udn;
    for (wchar_t& c : printable) {
      if (c < 0x20 || c == 0x7F) c = L'?';
    }
    return Text(std::wstring(L"the ") + KindText(kind) + L" of " + printable, state, detail);
  }

  // The line of a change that is no one device's, such as "the maintenance pass"
  // (`subject`); Parse does not read it.
  static std::wstring Text(const std::wstring& subject, State state, const std::wstring& detail) {
    return subject + StateText(state) + detail;
  }

  // Reads `line`, a line of the diagnostics output with or without its "tevds: " and
  // "warning: " in front. False, with `warning` unchanged, for any other line.
  static bool Parse(const std::wstring& line, ChangeWarning* warning) {
    std::wstring rest = line;
    SkipPrefix(L"tevds: ", &rest);
    SkipPrefix(L"warning: ", &rest);
    if (!SkipPrefix(L"the ", &rest)) return false;
    for (const Kind kind : {Arrival, Departure, ConnectionCheck, Expiry}) {
      std::wstring afterKind = rest;
      if (!SkipPrefix(std::wstring(KindText(kind)) + L" of ", &afterKind)) continue;
      size_t end = std::wstring::npos;
      State state = NotStored;
      for (const State candidate : {NotStored, NotStoredYet, StoredLate}) {
        const size_t at = afterKind.rfind(StateText(candidate));
        if (at != std::wstring::npos && (end == std::wstring::npos || at > end)) {
          end = at;
          state = candidate;
        }
      }
      if (end == std::wstring::npos) return false;
      warning->kind = kind;
      warning->state = state;
      warning->udn = afterKind.substr(0, end);
      warning->detail = afterKind.substr(end + std::wstring(StateText(state)).size());
      return true;
    }
    return false;
  }

  static const wchar_t* KindText(Kind kind) {
    switch (kind) {
      case Arrival:
        return L"arrival";
      case Departure:
        return L"departure";
      case ConnectionCheck:
        return L"connection check";
      case Expiry:
        return L"expiry";
    }
    return L"change";
  }

 private:
  static const wchar_t* StateText(State state) {
    switch (state) {
      case NotStored:
        return L" was not stored: ";
      case NotStoredYet:
        return L" is not stored yet: ";
      case StoredLate:
        return L" was stored after ";
    }
    return L" ";
  }

  static bool SkipPrefix(const std::wstring& prefix, std::wstring* text) {
    if (text->compare(0, prefix.size(), prefix) != 0) return false;
    text->erase(0, prefix.size());
    return true;
  }
};

#endif  // TEVDS_ENGINE_CHANGEWARNING_H_
