/*
 * Finds elements by scanning for tags and counting depth, without building a tree. Elements walks
 * from one '<' to the next, using ReadTag to measure each tag and Matches to compare its name, and
 * returns raw inner XML. Text takes the first result and passes it through Decode, so only Text's
 * output has its entities resolved.
 */
#include "tests/support/peers/XmlText.h"

#include <cctype>
#include <cstdlib>

namespace {

bool IsNameChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}

// A tag at `at` ('<' already there): its kind and name.
struct Tag {
  bool closing = false;
  bool selfClosing = false;
  std::string name;  // as written, with any prefix
  size_t end = 0;    // just past '>'
};

// Takes the first '>' after `at` as the tag's end and returns false when there is none. For "<?xml
// ...?>" the name comes out empty, since '?' is not a name character, so it matches no element
// name.
bool ReadTag(const std::string& xml, size_t at, Tag* tag) {
  size_t close = xml.find('>', at);
  if (close == std::string::npos) return false;
  size_t start = at + 1;
  tag->closing = start < xml.size() && xml[start] == '/';
  if (tag->closing) ++start;
  size_t nameEnd = start;
  while (nameEnd < close && IsNameChar(xml[nameEnd])) ++nameEnd;
  tag->name = xml.substr(start, nameEnd - start);
  tag->selfClosing = close > at && xml[close - 1] == '/';
  tag->end = close + 1;
  return true;
}

// Wanted "Source" accepts "u:Source", but wanted "u:Source" does not accept "Source" or
// "s:Source".
bool Matches(const std::string& written, const std::string& wanted) {
  if (wanted.find(':') != std::string::npos) return written == wanted;
  size_t colon = written.find(':');
  return (colon == std::string::npos ? written : written.substr(colon + 1)) == wanted;
}

// Writes one to four bytes by the size of the code: 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 |
// 0x29.
void AppendUtf8(unsigned long code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::vector<std::string> XmlText::Elements(const std::string& xml, const std::string& name) {
  std::vector<std::string> found;
  int depth = 0;
  size_t contentStart = 0;
  size_t at = xml.find('<');
  while (at != std::string::npos) {
    Tag tag;
    // Comments are skipped whole, so that tags inside them do not disturb the depth. An unclosed
    // comment ends the scan.
    if (xml.compare(at, 4, "<!--") == 0) {
      at = xml.find("-->", at);
      at = at == std::string::npos ? at : xml.find('<', at);
      continue;
    }
    if (!ReadTag(xml, at, &tag)) break;
    if (Matches(tag.name, name)) {
      if (tag.closing) {
        // Only the close that brings the depth back to 0 yields a result: "<a><a>1</a></a>" gives
        // the single entry "<a>1</a>". A stray closing tag at depth 0 is ignored.
        if (depth > 0 && --depth == 0) found.push_back(xml.substr(contentStart, at - contentStart));
      } else if (tag.selfClosing) {
        // A self-closing element counts as an empty result, which lets Text report it as found.
        // Inside an open match it is just part of the contents.
        if (depth == 0) found.emplace_back();
      } else if (depth++ == 0) {
        contentStart = tag.end;
      }
    }
    at = xml.find('<', tag.end);
  }
  return found;
}

std::string XmlText::Text(const std::string& xml, const std::string& name, bool* found) {
  std::vector<std::string> elements = Elements(xml, name);
  if (found != nullptr) *found = !elements.empty();
  return elements.empty() ? "" : Decode(elements.front());
}

std::string XmlText::Decode(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t amp = text.find('&', at);
    size_t semi = amp == std::string::npos ? amp : text.find(';', amp);
    // With no further complete reference, the rest is copied as it stands.
    if (semi == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, amp - at);
    std::string entity = text.substr(amp + 1, semi - amp - 1);
    if (entity == "amp") {
      out += '&';
    } else if (entity == "lt") {
      out += '<';
    } else if (entity == "gt") {
      out += '>';
    } else if (entity == "quot") {
      out += '"';
    } else if (entity == "apos") {
      out += '\'';
    } else if (entity.size() > 1 && entity[0] == '#') {
      bool hex = entity[1] == 'x' || entity[1] == 'X';
      AppendUtf8(std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10), &out);
    } else {
      // Unknown entities are kept, with their '&' and ';'.
      out += text.substr(amp, semi - amp + 1);
    }
    // Continues behind the reference, so output is not decoded twice: "&amp;lt;" becomes "&lt;".
    at = semi + 1;
  }
  return out;
}
