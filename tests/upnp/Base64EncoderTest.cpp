/*
 * Checks Base64Encoder through Encode, which takes bytes and a length and gives back a pointer to
 * text and the text's length. One parameterized body runs over pairs of input and expected output,
 * and two plain tests cover refused arguments and repeated use of one encoder. The tests do not
 * free the text, and they read it only while the encoder that gave it is still alive.
 */
#include <stdint.h>

#include <string>

#include "gtest/gtest.h"
#include "upnp/Base64Encoder.h"

namespace {

struct Encoding {
  std::string input;
  std::string output;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Encoding.
void PrintTo(const Encoding& value, std::ostream* out) { *out << '"' << value.input << '"'; }

class Base64EncodingTest : public testing::TestWithParam<Encoding> {};

TEST_P(Base64EncodingTest, EncodesWithPaddingAndNoLineBreaks) {
  Base64Encoder encoder;
  const char* text = nullptr;
  const std::string& input = GetParam().input;
  // The length travels apart from the pointer, so the 48-byte case, whose first byte is zero, is
  // still encoded whole.
  long length = encoder.Encode(reinterpret_cast<const uint8_t*>(input.data()),
                               static_cast<long>(input.size()), &text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(length, static_cast<long>(GetParam().output.size()));
  // Building a string from the pointer stops at the first zero byte, so this also shows that the
  // text ends right after `length` characters.
  EXPECT_EQ(std::string(text), GetParam().output);
}

// 3k, 3k + 1 and 3k + 2 bytes, the whole alphabet, and bytes with the high bit set.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Base64EncodingTest,
    testing::Values(Encoding{"", ""}, Encoding{"f", "Zg=="}, Encoding{"fo", "Zm8="},
                    Encoding{"foo", "Zm9v"}, Encoding{"foob", "Zm9vYg=="},
                    Encoding{"fooba", "Zm9vYmE="}, Encoding{"foobar", "Zm9vYmFy"},
                    Encoding{"\xC3\x84", "w4Q="},
                    Encoding{std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8B\x30\xD3\x8F"
                                         "\x41\x14\x93\x51\x55\x97\x61\x96\x9B\x71\xD7\x9F"
                                         "\x82\x18\xA3\x92\x59\xA7\xA2\x9A\xAB\xB2\xDB\xAF"
                                         "\xC3\x1C\xB3\xD3\x5D\xB7\xE3\x9E\xBB\xF3\xDF\xBF",
                                         48),
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
                    Encoding{std::string(57, '\xFF'), std::string(76, '/')}));

TEST(Base64EncoderTest, RefusesMissingInputOrOutput) {
  Base64Encoder encoder;
  const uint8_t byte = 'x';
  const char* text = "untouched";
  EXPECT_EQ(encoder.Encode(nullptr, 1, &text), -1);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(encoder.Encode(&byte, 1, nullptr), -1);
  EXPECT_EQ(encoder.Encode(&byte, -1, &text), -1);
  EXPECT_STREQ(text, "untouched");
}

// Each encoding replaces the last one's text; the sanitizer build sees any leak.
TEST(Base64EncoderTest, ReusesTheEncoderForSeveralEncodings) {
  Base64Encoder encoder;
  const char* text = nullptr;
  const uint8_t first[] = {'a', 'b', 'c', 'd'};
  const uint8_t second[] = {'x'};
  EXPECT_EQ(encoder.Encode(first, 4, &text), 8);
  EXPECT_STREQ(text, "YWJjZA==");
  EXPECT_EQ(encoder.Encode(second, 1, &text), 4);
  EXPECT_STREQ(text, "eA==");
  // A null input is refused even with length 0, while the empty string in the table, which has a
  // real pointer, succeeds with empty text.
  EXPECT_EQ(encoder.Encode(nullptr, 0, &text), -1);
}

}  // namespace
