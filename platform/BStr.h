// BStr: owns one BSTR and frees it on every way out.
#ifndef TEVDS_PLATFORM_BSTR_H_
#define TEVDS_PLATFORM_BSTR_H_

#include <new>
#include <string>

#include "platform/Platform.h"

class BStr {
 public:
  BStr() : text_(nullptr) {}
  // Copies `text`; a null `text` gives a null BSTR. Throws std::bad_alloc when a
  // non-null text cannot be copied.
  explicit BStr(const wchar_t* text);
  explicit BStr(const std::wstring& text);
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BStr(BStr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  BStr& operator=(BStr&& other) noexcept;
  ~BStr() { SysFreeString(text_); }

  // Takes over a BSTR the caller owns.
  static BStr Adopt(BSTR text);

  BSTR Get() const { return text_; }
  bool IsNull() const { return text_ == nullptr; }
  // The text up to its first NUL; empty for a null BSTR.
  std::wstring ToString() const { return text_ == nullptr ? std::wstring() : text_; }
  // Frees the text held and returns the address to receive a new one.
  BSTR* Out();
  // Gives the BSTR to the caller, who must free it.
  BSTR Detach();

 private:
  BSTR text_;
};

inline BStr::BStr(const wchar_t* text) : text_(nullptr) {
  if (text == nullptr) return;
  text_ = SysAllocString(text);
  if (text_ == nullptr) throw std::bad_alloc();
}

inline BStr::BStr(const std::wstring& text)
    : text_(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()))) {
  if (text_ == nullptr) throw std::bad_alloc();
}

inline BStr& BStr::operator=(BStr&& other) noexcept {
  if (this != &other) {
    SysFreeString(text_);
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

inline BStr BStr::Adopt(BSTR text) {
  BStr held;
  held.text_ = text;
  return held;
}

inline BSTR* BStr::Out() {
  SysFreeString(text_);
  text_ = nullptr;
  return &text_;
}

inline BSTR BStr::Detach() {
  BSTR text = text_;
  text_ = nullptr;
  return text;
}

#endif  // TEVDS_PLATFORM_BSTR_H_
