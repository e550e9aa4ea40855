// DescriptionMend: mends the two mistakes that real devices' descriptions commonly
// make, as other control points read them, before the document is parsed strictly:
//   - content after the root element (padding, NUL bytes, a second document,
//     firmware junk) is cut off;
//   - an '&' in a text or an attribute value inside the root element that begins
//     neither a character reference ("&#38;", "&#x26;") nor an entity reference
//     ("&amp;", "&name;") is the character itself, and becomes "&amp;": the friendly
//     name "R&N:DGND3700" reads as it stands.
// Nothing else is changed, and nothing else is forgiven: a document that is not
// well-formed once mended is still refused by the parser. Comments, CDATA sections,
// processing instructions and declarations are passed over as they are. A document
// in an encoding that is not a superset of ASCII (UTF-16) is left alone.
//
// The mended text is at most five times the size of the body (each bare '&' takes
// four more bytes).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONMEND_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONMEND_H_

#include <stddef.h>

#include <string>

class DescriptionMend {
 public:
  // True with the text to parse in *mended when `body` (`length` bytes) has one of the
  // two mistakes; false, *mended untouched, when it is to be parsed as it is.
  static bool Mend(const char* body, size_t length, std::string* mended);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONMEND_H_
