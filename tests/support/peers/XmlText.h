// XmlText: reading the few values tests need from description documents and SOAP
// answers, by element name, without a parser: enough for the well-formed documents
// of the simulator, minidlna and gmediarender. Names are matched without their
// namespace prefix (a name "Source" matches <Source> and <u:Source>) unless the
// name given holds a prefix itself.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_XMLTEXT_H_
#define TEVDS_TESTS_SUPPORT_PEERS_XMLTEXT_H_

#include <string>
#include <vector>

class XmlText {
 public:
  // The contents (inner XML) of every outermost element named `name` in `xml`, in
  // document order. Elements of the same name nested inside one are part of its
  // contents, not separate results.
  static std::vector<std::string> Elements(const std::string& xml, const std::string& name);

  // The text of the first element named `name`, with the five predefined entities
  // and numeric character references decoded; empty when there is none. `found`
  // (optional) tells an empty element from a missing one.
  static std::string Text(const std::string& xml, const std::string& name, bool* found = nullptr);

  // Decodes the predefined entities and numeric character references of `text`.
  static std::string Decode(const std::string& text);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_XMLTEXT_H_
