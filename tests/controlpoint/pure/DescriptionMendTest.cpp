/*
 * Feeds device descriptions to the mend and checks the two results it can have: false, when the
 * text is left to the parser as received, or true with a repaired copy. One repair escapes
 * ampersands that begin no reference, the other cuts the text off after the root element. Each
 * case carries a body and the copy expected from it, and one parameterized test runs them all.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "components/controlpoint/DescriptionMend.h"
#include "tests/controlpoint/CaseName.h"

namespace {

struct MendCase {
  const char* what;
  std::string body;
  const char* mended;  // null: parsed as it is
};

// GoogleTest finds this overload through the namespace of MendCase, so a failure shows the case's
// name and not its raw body, which may hold zero bytes.
void PrintTo(const MendCase& mend, std::ostream* out) { *out << mend.what; }

class DescriptionMendTest : public testing::TestWithParam<MendCase> {};

// What the mend does with the two mistakes, and what it leaves to the parser.
TEST_P(DescriptionMendTest, MendsTheTwoMistakesAndNothingElse) {
  const MendCase& mend = GetParam();
  // A marker no mend would produce: if it is still there after a false return, the output was not
  // touched.
  std::string text = "untouched";
  const bool mended = DescriptionMend::Mend(mend.body.data(), mend.body.size(), &text);
  if (mend.mended == nullptr) {
    EXPECT_FALSE(mended);
    EXPECT_EQ("untouched", text);
  } else {
    EXPECT_TRUE(mended);
    EXPECT_EQ(mend.mended, text);
  }
}

// The end of the root is found by depth, not by tag name: in "<root></x><a/></root>" the end tag x
// takes the depth from 1 to 0, so the rest is cut. Bodies with zero bytes need an explicit length,
// or the string would stop at the first one: 18 characters and 4 zeros make 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionMendTest,
    testing::Values(
        MendCase{"well formed", "<?xml version=\"1.0\"?>\n<root><a>x &amp; y</a></root>\n",
                 nullptr},
        MendCase{"white space after the root", "<root/>\n\r\n \t", nullptr},
        MendCase{"bare ampersand", "<root><n>R&N:DGND3700</n></root>",
                 "<root><n>R&amp;N:DGND3700</n></root>"},
        MendCase{"ampersand before a space and at the end", "<root><n>A & B&</n></root>",
                 "<root><n>A &amp; B&amp;</n></root>"},
        MendCase{"ampersand in an attribute value", "<root a='x&y'><b c=\"1&2\"/></root>",
                 "<root a='x&amp;y'><b c=\"1&amp;2\"/></root>"},
        MendCase{"references stay", "<root>&amp;&lt;&#38;&#x26;&own;&#;&#x;</root>",
                 "<root>&amp;&lt;&#38;&#x26;&own;&amp;#;&amp;#x;</root>"},
        MendCase{"comments, sections and instructions stay",
                 "<root><!-- a&b --><![CDATA[c&d]]><?pi e&f?>g&h</root>",
                 "<root><!-- a&b --><![CDATA[c&d]]><?pi e&f?>g&amp;h</root>"},
        MendCase{"a declaration before the root stays",
                 "<!DOCTYPE root [<!ENTITY own \"a&amp;b\">]><root>&own;&</root>",
                 "<!DOCTYPE root [<!ENTITY own \"a&amp;b\">]><root>&own;&amp;</root>"},
        MendCase{"padding after the root", std::string("<root><a/></root>\n\0\0\0\0", 22),
                 "<root><a/></root>"},
        MendCase{"a second document after the root",
                 "<?xml version=\"1.0\"?><root><a>1</a></root>"
                 "<?xml version=\"1.0\"?><root><a>2</a></root>",
                 "<?xml version=\"1.0\"?><root><a>1</a></root>"},
        MendCase{"junk after an empty root", "<root/>ot>\n</device>", "<root/>"},
        MendCase{"an end tag closing the root early", "<root></x><a/></root>", "<root></x>"},
        MendCase{"a root that does not end", "<root><a>R&N</a>", nullptr},
        MendCase{"an unterminated comment", "<root><!-- R&N</root>", nullptr},
        MendCase{"more end tags than start tags", "</x><root/>", nullptr},
        MendCase{"UTF-16", std::string("\xFF\xFE<\0r\0o\0o\0t\0/\0>\0", 16), nullptr}),
    CaseName());

}  // namespace
