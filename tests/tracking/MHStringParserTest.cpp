/*
 * Checks how MHStringParser cuts a text into tokens under a _PARSE_OPTION and how it handles its
 * memory. The table-driven tests write their texts with Q and E, turn them into the real
 * characters with Spell and compare copies of the tokens with the expected list. Later tests reuse
 * one parser for several texts, or give it a CountingAllocator that records the size of each
 * request, can fail a chosen one and counts the blocks not yet freed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tracking/MHStringParser.h"

namespace {

// The options every protocolInfo list is split with.
const _PARSE_OPTION ListOption = {L',', L'"', L'\\', false, true, true};

// Q stands for the quotation mark and E for the reverse solidus.
std::wstring Spell(const std::wstring& pattern) {
  std::wstring text;
  for (wchar_t character : pattern) {
    // Every capital Q or E is replaced, so a case cannot use them as plain letters: aEQb becomes
    // a, reverse solidus, quotation mark, b.
    text += character == L'Q' ? L'"' : character == L'E' ? L'\\' : character;
  }
  return text;
}

std::vector<std::wstring> Tokens(const MHStringParser& parser) {
  std::vector<std::wstring> tokens;
  // Copied into strings, because the parser's own tokens do not outlive it and Parse() below
  // returns after its parser is gone.
  for (int index = 0; index < parser.count; ++index) tokens.push_back(parser.tokens[index]);
  return tokens;
}

std::vector<std::wstring> Parse(const std::wstring& text, const _PARSE_OPTION& option) {
  MHStringParser parser;
  int count = parser.Parse(text.c_str(), &option);
  EXPECT_EQ(count, parser.count);
  return Tokens(parser);
}

struct ParseCase {
  const wchar_t* text;               // spelled with Q and E
  std::vector<std::wstring> tokens;  // spelled with Q and E
};

TEST(MHStringParserTest, SplitsProtocolInfoLists) {
  // A separator at the very end adds no token, so "a,," gives a and one empty token. Quotation
  // marks shield separators and stay in the token; an unclosed one shields the rest of the text. A
  // reverse solidus is dropped only before a separator or quotation mark, which then counts as
  // plain text. In aEE,b the first E stays and the second escapes the comma, giving the single
  // token aE,b.
  const std::vector<ParseCase> cases = {
      {L"a,b", {L"a", L"b"}},
      {L"", {}},
      {L"a", {L"a"}},
      {L"a,", {L"a"}},
      {L",", {L""}},
      {L",a", {L"", L"a"}},
      {L"a,,b", {L"a", L"", L"b"}},
      {L"a,,", {L"a", L""}},
      {L",,", {L"", L""}},
      {L"a, b", {L"a", L" b"}},
      {L" a\t, b ", {L" a\t", L" b "}},
      {L"Qa,bQ,c", {L"Qa,bQ", L"c"}},
      {L"QQ,Q,Q", {L"QQ", L"Q,Q"}},
      {L"aE,b,c", {L"a,b", L"c"}},
      {L"aEQb,c", {L"aQb", L"c"}},
      {L"EQa,bEQ", {L"Qa", L"bQ"}},
      {L"QaEQ,bQ,c", {L"QaQ,bQ", L"c"}},
      {L"QaE,bQ", {L"Qa,bQ"}},
      {L"aEEb", {L"aEEb"}},
      {L"aEE,b", {L"aE,b"}},
      {L"aEb", {L"aEb"}},
      {L"aE", {L"aE"}},
      {L"E,", {L","}},
      {L"Qa,b,c", {L"Qa,b,c"}},
      {L"Qa,", {L"Qa,"}},
      {L"a,Q", {L"a", L"Q"}},
      {L"http-get:*:audio/mpeg:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC;DLNA.ORG_OP=01",
       {L"http-get:*:audio/mpeg:*", L"http-get:*:video/mp4:DLNA.ORG_PN=AVC;DLNA.ORG_OP=01"}},
  };
  for (const ParseCase& c : cases) {
    std::vector<std::wstring> expected;
    for (const std::wstring& token : c.tokens) expected.push_back(Spell(token));
    EXPECT_EQ(Parse(Spell(c.text), ListOption), expected) << testing::PrintToString(c.text);
  }
}

TEST(MHStringParserTest, OtherOptionsChangeTheirRuleOnly) {
  struct OptionCase {
    _PARSE_OPTION option;
    const wchar_t* text;
    std::vector<std::wstring> tokens;
  };
  // The first flag merges runs of separators, though a leading run still gives one empty token.
  // With the second off, a closing separator is followed by an empty token, and empty text gives
  // one too. With the third off, enclosing quotation marks are removed, while an escaped one is
  // kept. A zero character switches its rule off: without a separator the whole text is one token.
  const std::vector<OptionCase> cases = {
      {{L',', L'"', L'\\', true, true, true}, L"a,,,b,,", {L"a", L"b"}},
      {{L',', L'"', L'\\', true, true, true}, L",,a", {L"", L"a"}},
      {{L',', L'"', L'\\', false, false, true}, L"a,", {L"a", L""}},
      {{L',', L'"', L'\\', false, false, true}, L"", {L""}},
      {{L',', L'"', L'\\', false, true, false}, L"Qa,bQ,QQ,c", {L"a,b", L"", L"c"}},
      {{L',', L'"', L'\\', false, true, false}, L"EQa", {L"Qa"}},
      {{L',', 0, L'\\', false, true, true}, L"Qa,bQ", {L"Qa", L"bQ"}},
      {{L',', L'"', 0, false, true, true}, L"aE,b", {L"aE", L"b"}},
      {{0, L'"', L'\\', false, true, true}, L"a,b;c", {L"a,b;c"}},
      {{L';', L'"', L'\\', false, true, true}, L"a,b;cE;d;", {L"a,b", L"c;d"}},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::wstring> expected;
    for (const std::wstring& token : c.tokens) expected.push_back(Spell(token));
    EXPECT_EQ(Parse(Spell(c.text), c.option), expected) << testing::PrintToString(c.text);
  }
}

TEST(MHStringParserTest, NullTextOrOptionGivesNoToken) {
  MHStringParser parser;
  EXPECT_EQ(parser.Parse(nullptr, &ListOption), 0);
  EXPECT_EQ(parser.count, 0);
  EXPECT_EQ(parser.block, nullptr);
  EXPECT_EQ(parser.Parse(L"a,b", nullptr), 0);
  EXPECT_EQ(parser.count, 0);
}

TEST(MHStringParserTest, EachParseReplacesTheLastResult) {
  MHStringParser parser;
  ASSERT_EQ(parser.Parse(L"a,b,c", &ListOption), 3);
  ASSERT_EQ(parser.Parse(L"x", &ListOption), 1);
  EXPECT_EQ(Tokens(parser), std::vector<std::wstring>{L"x"});
  // Null text is not ignored: it drops the token x held from the parse before.
  EXPECT_EQ(parser.Parse(nullptr, &ListOption), 0);
  EXPECT_EQ(parser.block, nullptr);
  EXPECT_EQ(parser.tokens, nullptr);
  EXPECT_EQ(parser.Parse(L"", &ListOption), 0);
  EXPECT_EQ(parser.Parse(L"y,z", &ListOption), 2);
  EXPECT_EQ(Tokens(parser), (std::vector<std::wstring>{L"y", L"z"}));
}

std::wstring NumberedList(int tokens, std::vector<std::wstring>* expected) {
  std::wstring text;
  for (int index = 0; index < tokens; ++index) {
    std::wstring token = L"http-get:*:audio/x-" + std::to_wstring(index) + L":*";
    if (index > 0) text += L",";
    text += token;
    // Appends without clearing, so a caller that reuses the vector must empty it first.
    expected->push_back(token);
  }
  return text;
}

// Around and well past the first 256 token starts, so that the table grows.
TEST(MHStringParserTest, LongListsKeepEveryToken) {
  for (int tokens : {255, 256, 257, 511, 512, 513, 1000}) {
    std::vector<std::wstring> expected;
    std::wstring text = NumberedList(tokens, &expected);
    EXPECT_EQ(Parse(text, ListOption), expected) << tokens << " tokens";
    // The closing comma must add nothing, even when the count is exactly 256 or 512.
    EXPECT_EQ(Parse(text + L",", ListOption), expected) << tokens << " tokens and a comma";
  }
}

// Counts the blocks it hands out and fails the allocation numbered failAt (from 1).
class CountingAllocator : public MHStringParser::Allocator {
 public:
  // Calls are numbered from 1, so a failAt of 0 never fails one.
  explicit CountingAllocator(int failAt) : failAt_(failAt), calls_(0), live_(0) {}

  void* Allocate(size_t bytes) override {
    // Recorded before the failure check, so a refused request is listed too.
    sizes.push_back(bytes);
    if (++calls_ == failAt_) return nullptr;
    void* memory = malloc(bytes);
    if (memory != nullptr) ++live_;
    return memory;
  }
  void Free(void* memory) override {
    // Freeing null is allowed and must not lower the count of live blocks.
    if (memory == nullptr) return;
    --live_;
    free(memory);
  }

  int Live() const { return live_; }
  std::vector<size_t> sizes;

 private:
  int failAt_;
  int calls_;
  int live_;
};

// The table of token starts doubles its room whenever it is full. It grew by room for
// 256 more at a time, each time copying what it held, so that a long list cost time
// in the square of its length.
TEST(MHStringParserTest, StartTableDoublesItsRoomAsItFills) {
  std::vector<std::wstring> expected;
  std::wstring text = NumberedList(600, &expected);
  CountingAllocator allocator(0);
  {
    // The inner scope destroys the parser before the allocator, so the check after it sees the
    // result block returned.
    MHStringParser parser(&allocator);
    ASSERT_EQ(parser.Parse(text.c_str(), &ListOption), 600);
    // The working copy, the table for 256, 512 and 1024 starts, then the result.
    ASSERT_EQ(allocator.sizes.size(), 5u);
    EXPECT_EQ(allocator.sizes[0], (text.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(allocator.sizes[2], 2 * allocator.sizes[1]);
    EXPECT_EQ(allocator.sizes[3], 4 * allocator.sizes[1]);
    // The working copy and all three tables are already freed; the result block alone remains.
    EXPECT_EQ(allocator.Live(), 1);
  }
  EXPECT_EQ(allocator.Live(), 0);

  // A hundred thousand entries: tables for 256 to 131,072 starts, whose bytes together
  // stay under twice those of the last.
  expected.clear();
  text = NumberedList(100000, &expected);
  CountingAllocator longList(0);
  MHStringParser parser(&longList);
  ASSERT_EQ(parser.Parse(text.c_str(), &ListOption), 100000);
  // Doubling from 256 to 131,072 takes ten tables; the working copy and the result make twelve
  // requests.
  ASSERT_EQ(longList.sizes.size(), 12u);
  size_t tableBytes = 0;
  // Skips the working copy at index 0 and the result at index 11. The tables add up to 262,144 -
  // 256 starts, just under twice the last one.
  for (size_t i = 1; i + 1 < longList.sizes.size(); ++i) tableBytes += longList.sizes[i];
  EXPECT_EQ(longList.sizes[10], 131072 * sizeof(size_t));
  EXPECT_LT(tableBytes, 2 * longList.sizes[10]);
}

TEST(MHStringParserTest, EveryAllocationFailureGivesNoTokenAndFreesEverything) {
  std::vector<std::wstring> expected;
  std::wstring text = NumberedList(600, &expected);
  // 600 tokens take five allocations: the working copy, three tables and the result. Another token
  // count may need another upper bound.
  for (int failAt = 1; failAt <= 5; ++failAt) {
    CountingAllocator allocator(failAt);
    MHStringParser parser(&allocator);
    EXPECT_EQ(parser.Parse(text.c_str(), &ListOption), 0) << "allocation " << failAt;
    EXPECT_EQ(parser.count, 0);
    EXPECT_EQ(parser.tokens, nullptr);
    EXPECT_EQ(parser.block, nullptr);
    // The parser is still alive here, so Parse itself must have freed the blocks, not the
    // destructor.
    EXPECT_EQ(allocator.Live(), 0) << "allocation " << failAt;
  }
}

TEST(MHStringParserTest, FailedParseAlsoDropsTheResultBefore) {
  // The first parse uses three allocations: working copy, one table, result.
  CountingAllocator allocator(4);  // the working copy of the second parse
  MHStringParser parser(&allocator);
  ASSERT_EQ(parser.Parse(L"a,b", &ListOption), 2);
  EXPECT_EQ(parser.Parse(L"c,d", &ListOption), 0);
  EXPECT_EQ(parser.count, 0);
  EXPECT_EQ(parser.block, nullptr);
  EXPECT_EQ(allocator.Live(), 0);
  // The allocator fails just that one call, so the same parser works again after a failure.
  EXPECT_EQ(parser.Parse(L"e", &ListOption), 1);
  EXPECT_EQ(Tokens(parser), std::vector<std::wstring>{L"e"});
}

}  // namespace
