/*
 * Binds the platform's registry readers to one fixed path; absence shows as empty text or as
 * false.
 */
#include "components/controlpoint/ComponentKey.h"

#include "platform/RegistryKey.h"
#include "platform/RegistryText.h"

std::wstring ComponentKey::ReadText(const wchar_t* name) {
  std::wstring text;
  ReadRegistryText(Path, name, &text);
  return text;
}

bool ComponentKey::ReadNumber(const wchar_t* name, DWORD* number) {
  return RegistryKey(Path).ReadNumber(name, number);
}
