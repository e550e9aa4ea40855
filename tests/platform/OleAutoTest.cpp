/*
 * Checks the text and variant calls of OLE Automation. A BSTR carries its length, so embedded NULs
 * survive, and a VARIANT's type tag decides whether clearing it frees a text, drops an interface
 * reference or merely empties it. Ownership is passed along by hand: BStr::Adopt takes over an
 * allocated text, a text stored in a VARIANT belongs to it until VariantClear, and a copy needs a
 * clear of its own.
 */
#include <string.h>

#include "gtest/gtest.h"
#include "platform/BStr.h"
#include "platform/Platform.h"
#include "tests/platform/CountingObject.h"

namespace {

TEST(BstrTest, NullTextGivesNullAndEmptyTextGivesEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);

  BStr empty = BStr::Adopt(SysAllocString(L""));
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);
  EXPECT_EQ(empty.Get()[0], L'\0');
  SysFreeString(nullptr);
}

TEST(BstrTest, KeepsEmbeddedNulsAndTerminates) {
  const wchar_t text[] = {L'a', L'\0', L'b'};
  // The length is passed because the text can't be measured by its first NUL, which would give 1
  // instead of 3.
  BStr copy = BStr::Adopt(SysAllocStringLen(text, 3));
  ASSERT_NE(copy.Get(), nullptr);
  EXPECT_EQ(SysStringLen(copy.Get()), 3u);
  EXPECT_EQ(SysStringByteLen(copy.Get()), 3u * sizeof(wchar_t));
  EXPECT_EQ(memcmp(copy.Get(), text, sizeof(text)), 0);
  EXPECT_EQ(copy.Get()[3], L'\0');
}

TEST(BstrTest, LengthPrefixHoldsByteCountAsOnWindows) {
  BStr text = BStr::Adopt(SysAllocString(L"hello"));
  UINT prefix;
  // The count lies directly before the first character, so the pointer steps back by sizeof(UINT).
  // It leaves out the terminator: five characters give 10 with a 2-byte wchar_t and 20 with a
  // 4-byte one.
  memcpy(&prefix, reinterpret_cast<const char*>(text.Get()) - sizeof(UINT), sizeof(prefix));
  EXPECT_EQ(prefix, 5u * sizeof(wchar_t));
}

TEST(BstrTest, AllocationWithoutTextGivesRequestedLengthTerminated) {
  // With null text the characters have no promised content, so only the length and the terminator
  // are checked.
  BStr text = BStr::Adopt(SysAllocStringLen(nullptr, 4));
  ASSERT_NE(text.Get(), nullptr);
  EXPECT_EQ(SysStringLen(text.Get()), 4u);
  EXPECT_EQ(text.Get()[4], L'\0');
}

TEST(VariantTest, ClearFreesTextAndEmptiesVariant) {
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(L"freed by VariantClear");
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);

  value.vt = VT_BSTR;
  value.bstrVal = nullptr;
  EXPECT_EQ(VariantClear(&value), S_OK);
}

TEST(VariantTest, ClearReleasesInterfaces) {
  for (VARTYPE type : {VT_UNKNOWN, VT_DISPATCH}) {
    CountingObject object;
    // This is the reference the variant will own. The count goes from 1 to 0 when VariantClear
    // releases it.
    object.AddRef();
    VARIANT value;
    value.vt = type;
    value.punkVal = &object;
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(object.References(), 0u) << "type " << type;
  }
}

TEST(VariantTest, CopyDuplicatesTextAndReplacesDestination) {
  const wchar_t text[] = {L'x', L'\0', L'y'};
  VARIANT source;
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(text, 3);
  VARIANT destination;
  destination.vt = VT_BSTR;
  // VariantCopy clears the destination first, so it must hold a valid value beforehand; an unset
  // vt could make it free a garbage pointer.
  destination.bstrVal = SysAllocString(L"replaced");

  ASSERT_EQ(VariantCopy(&destination, &source), S_OK);
  EXPECT_EQ(destination.vt, VT_BSTR);
  // The pointers must differ, since each variant frees its own text and a shared one would be
  // freed twice.
  EXPECT_NE(destination.bstrVal, source.bstrVal);
  ASSERT_EQ(SysStringLen(destination.bstrVal), 3u);
  EXPECT_EQ(memcmp(destination.bstrVal, text, sizeof(text)), 0);
  VariantClear(&source);
  VariantClear(&destination);
}

TEST(VariantTest, CopyAddsInterfaceReferenceAndKeepsScalars) {
  CountingObject object;
  object.AddRef();
  VARIANT source;
  source.vt = VT_UNKNOWN;
  source.punkVal = &object;
  VARIANT destination;
  VariantInit(&destination);
  ASSERT_EQ(VariantCopy(&destination, &source), S_OK);
  EXPECT_EQ(destination.punkVal, &object);
  EXPECT_EQ(object.References(), 2u);
  VariantClear(&destination);
  VariantClear(&source);
  EXPECT_EQ(object.References(), 0u);

  // Both variants are empty after the clears, so source can be given a new type without losing a
  // reference.
  source.vt = VT_I4;
  source.lVal = -7;
  ASSERT_EQ(VariantCopy(&destination, &source), S_OK);
  EXPECT_EQ(destination.vt, VT_I4);
  EXPECT_EQ(destination.lVal, -7);
}

// A null BSTR stands for the empty text; its copy is an allocated empty BSTR.
TEST(VariantTest, CopyOfNullTextIsAnEmptyAllocatedText) {
  VARIANT source;
  source.vt = VT_BSTR;
  source.bstrVal = nullptr;
  VARIANT destination;
  VariantInit(&destination);
  ASSERT_EQ(VariantCopy(&destination, &source), S_OK);
  EXPECT_EQ(destination.vt, VT_BSTR);
  ASSERT_NE(destination.bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(destination.bstrVal), 0u);
  EXPECT_EQ(destination.bstrVal[0], L'\0');
  VariantClear(&destination);
}

}  // namespace
