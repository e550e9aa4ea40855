/*
 * Gathers the host name and four settings, formats them into two header texts and stores those on
 * the finder's header sets. SetIdentityHeaders drives the sequence: BuildIdentityHeaderValues
 * composes both texts before the finder is called, and SetBothHeaders then writes the same pair to
 * each set. The formatting makes no COM calls and depends only on its arguments.
 */
#include "upnp/IdentityHeaders.h"

#include <limits.h>
#include <stdint.h>

#include <new>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Utf8Text.h"
#include "upnp/Base64Encoder.h"

namespace {

const wchar_t UnknownHostName[] = L"UNKNOWN";
const wchar_t PhysicalUnitHeader[] = L"X-AV-Physical-Unit-Info";
const wchar_t ClientInfoHeader[] = L"X-AV-Client-Info";

bool IsAscii(const std::wstring& text) {
  for (wchar_t unit : text) {
    // Where wchar_t is signed, a negative unit would pass as below 0x80 without the cast.
    if (static_cast<uint32_t>(unit) >= 0x80) return false;
  }
  return true;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The Base64 text of the name's UTF-8 bytes; false when it cannot be made.
bool EncodeHostName(const std::wstring& hostName, std::wstring* encoded) {
  const std::string utf8 = ToUtf8(hostName);
  // The size bound keeps the cast to long below from overflowing. The caller passes only
  // non-ASCII, hence non-empty, names, so empty UTF-8 counts as a failure.
  if (utf8.empty() || utf8.size() > static_cast<size_t>(LONG_MAX)) return false;
  Base64Encoder encoder;
  const char* text = nullptr;
  long length = encoder.Encode(reinterpret_cast<const uint8_t*>(utf8.data()),
                               static_cast<long>(utf8.size()), &text);
  if (length < 0) return false;
  // Base64 is plain ASCII, so each character widens as it is.
  encoded->assign(text, text + length);
  return true;
}

// Sets both headers on one set; false at the first failure.
bool SetBothHeaders(ICpHeaderSet* headers, const IdentityHeaderValues& values) {
  BStr physicalName(PhysicalUnitHeader);
  BStr physicalValue(values.physicalUnitInfo);
  if (FAILED(headers->SetHeader(physicalName.Get(), physicalValue.Get()))) return false;
  BStr clientName(ClientInfoHeader);
  BStr clientValue(values.clientInfo);
  return SUCCEEDED(headers->SetHeader(clientName.Get(), clientValue.Get()));
}

}  // namespace

IdentitySettings ReadIdentitySettings() {
  IdentitySettings settings;
  settings.version = ReadTextSetting(SettingAvVersion, DefaultAvVersion);
  settings.companyName = ReadTextSetting(SettingAvCompany, DefaultAvCompany);
  settings.modelName = ReadTextSetting(SettingAvModelName, DefaultAvModelName);
  settings.modelVersion = ReadTextSetting(SettingAvModelVersion, DefaultAvModelVersion);
  return settings;
}

std::wstring ReadDnsHostName() {
  DWORD size = 0;
  // With no buffer this call only reports the needed size, terminating null included ("box" gives
  // 4), so its result is ignored. If the name outgrows that size before the second call, that call
  // fails and the fallback is returned.
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return UnknownHostName;
  std::vector<wchar_t> buffer(size);
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &size)) {
    return UnknownHostName;
  }
  return std::wstring(buffer.data());
}

IdentityHeaderValues BuildIdentityHeaderValues(const std::wstring& hostName,
                                               const IdentitySettings& settings) {
  IdentityHeaderValues values;
  values.clientInfo = L"av=" + settings.version + L";";
  // Host "box" gives pa="box" and hn="box"; host "aé" (bytes 61 C3 A9) gives pa="ZEMRA";pl=YcOp
  // and no hn. If encoding fails, pl is left out too.
  if (IsAscii(hostName)) {
    values.physicalUnitInfo = L"pa=" + Quoted(hostName);
    values.clientInfo += L"hn=" + Quoted(hostName) + L";";
  } else {
    values.physicalUnitInfo = L"pa=" + Quoted(L"ZEMRA");
    std::wstring encoded;
    if (EncodeHostName(hostName, &encoded)) values.physicalUnitInfo += L";pl=" + encoded;
  }
  values.clientInfo += L"cn=" + Quoted(settings.companyName) + L";";
  values.clientInfo += L"mn=" + Quoted(settings.modelName) + L";";
  values.clientInfo += L"mv=" + Quoted(settings.modelVersion) + L";";
  return values;
}

void SetIdentityHeaders(ICpFinder* finder) {
  // Adopt takes over the reference the caller added, without adding another. It comes before the
  // string building, which can throw, so that reference is released on every exit.
  ComPtr<ICpFinder> held = ComPtr<ICpFinder>::Adopt(finder);
  IdentityHeaderValues values =
      BuildIdentityHeaderValues(ReadDnsHostName(), ReadIdentitySettings());
  if (!held) return;
  ComPtr<ICpHeaderSet> setB;
  // The null test also covers a call that reports success but hands back no set.
  if (FAILED(held->GetHeaderSetB(setB.Out())) || !setB) return;
  if (!SetBothHeaders(setB.Get(), values)) return;
  ComPtr<ICpHeaderSet> setA;
  if (FAILED(held->GetHeaderSetA(setA.Out())) || !setA) return;
  SetBothHeaders(setA.Get(), values);
}
