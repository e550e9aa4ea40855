#include "tracking/CapabilityCollection.h"

#include <wchar.h>

#include "db/ServerTables.h"
#include "engine/Settings.h"
#include "platform/BStr.h"
#include "platform/Variant.h"

const _PARSE_OPTION ProtocolInfoListOption = {L',', L'"', L'\\', false, true, true};

namespace {

const wchar_t ConnectionManagerPrefix[] = L"urn:schemas-upnp-org:service:ConnectionManager:";
const size_t ConnectionManagerPrefixLength = sizeof(ConnectionManagerPrefix) / sizeof(wchar_t) - 1;

struct NumberCode {
  long number;
  long code;
};

const NumberCode HttpStatusCodes[] = {
    {403, CollectionHttp403}, {404, CollectionHttp404}, {500, CollectionHttp500},
    {501, CollectionHttp501}, {503, CollectionHttp503},
};
const NumberCode UpnpFaultCodes[] = {
    {701, CollectionFault701},
    {710, CollectionFault710},
};

template <size_t N>
long CodeForNumber(const NumberCode (&table)[N], long number, long otherwise) {
  for (const NumberCode& entry : table) {
    if (entry.number == number) return entry.code;
  }
  return otherwise;
}

// The service at `index` when it is a ConnectionManager; empty otherwise, and when
// it or its type cannot be had.
ComPtr<ICpService> ConnectionManagerAt(ICpServiceList* services, LONG index) {
  ComPtr<ICpService> service;
  Variant position = Variant::FromLong(index);
  if (FAILED(services->GetAt(position.Get(), service.Out())) || !service) return {};
  BStr type;
  if (FAILED(service->GetServiceType(type.Out())) || type.IsNull()) return {};
  if (wcsncmp(type.Get(), ConnectionManagerPrefix, ConnectionManagerPrefixLength) != 0) {
    return {};
  }
  return service;
}

// The number that the component put into the thread's error object as its source
// text (an HTTP status or a UPnP errorCode). False when there is no error object or
// its source cannot be read. Taking the object clears it from the thread.
bool ReadErrorNumber(long* number) {
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.Out()) != S_OK || !error) return false;
  BStr source;
  if (FAILED(error->GetSource(source.Out()))) return false;
  *number = _wtol(source.IsNull() ? L"" : source.Get());
  return true;
}

long CodeForFailedCall(HRESULT result) {
  long number = 0;
  switch (result) {
    case CP_E_HTTP_STATUS:
      if (!ReadErrorNumber(&number)) return CollectionNoErrorDetail;
      return CodeForNumber(HttpStatusCodes, number, CollectionHttpOther);
    case CP_E_BAD_RESPONSE:
      return CollectionBadResponse;
    case CP_E_UNREACHABLE:
      return CollectionUnreachable;
    case CP_E_UPNP_FAULT:
      if (!ReadErrorNumber(&number)) return CollectionNoErrorDetail;
      return CodeForNumber(UpnpFaultCodes, number, CollectionFaultOther);
    default:
      return CollectionCallFailed;
  }
}

long InvokeGetProtocolInfo(ICpService* service, ComPtr<ICpActionResult>* result) {
  BStr action(L"GetProtocolInfo");
  Variant noArguments;
  HRESULT called = service->CallAction(action.Get(), noArguments.Get(), result->Out());
  if (FAILED(called)) {
    result->Reset();
    return CodeForFailedCall(called);
  }
  return *result ? CollectionSucceeded : CollectionCallFailed;
}

// Reads the text out-argument `name` and appends its entries to `entries`. False
// when the argument cannot be had or is not a text.
bool ReadList(ICpActionResult* result, const wchar_t* name, MHStringParser& parser,
              std::vector<std::wstring>& entries) {
  Variant argument = Variant::FromText(name);
  Variant value;
  if (FAILED(result->GetOutArgument(argument.Get(), value.Out()))) return false;
  if (value.Type() != VT_BSTR) return false;
  int count = parser.Parse(V_BSTR(&value.Get()), &ProtocolInfoListOption);
  for (int index = 0; index < count; ++index) entries.push_back(parser.tokens[index]);
  return true;
}

}  // namespace

long FindConnectionManager(ICpDevice* device, ICpService** service) {
  *service = nullptr;
  if (device == nullptr) return CollectionNoServiceList;
  ComPtr<ICpServiceList> services;
  if (FAILED(device->GetServiceList(services.Out())) || !services) {
    return CollectionNoServiceList;
  }
  LONG count = 0;
  if (FAILED(services->GetCount(&count))) return CollectionNoServiceCount;
  ComPtr<ICpService> found;
  for (LONG index = 0; index < count && !found; ++index) {
    found = ConnectionManagerAt(services.Get(), index);
  }
  if (!found) return CollectionNoConnectionManager;
  found->SetTimeout(ReadNumberSetting(SettingServiceTimeout, DefaultServiceTimeout));
  *service = found.Detach();
  return CollectionSucceeded;
}

long CollectProtocolInfo(ComPtr<ICpDevice> device, std::vector<std::wstring>& source,
                         std::vector<std::wstring>& sink) {
  ComPtr<ICpService> service;
  long code = FindConnectionManager(device.Get(), service.Out());
  // A device that has just appeared may not answer yet: one more try, at once.
  if (code != CollectionSucceeded) code = FindConnectionManager(device.Get(), service.Out());
  if (code != CollectionSucceeded) return code;

  ComPtr<ICpActionResult> result;
  code = InvokeGetProtocolInfo(service.Get(), &result);
  if (code != CollectionSucceeded) return code;

  MHStringParser parser;
  if (!ReadList(result.Get(), L"Source", parser, source)) return CollectionNoSource;
  if (!ReadList(result.Get(), L"Sink", parser, sink)) return CollectionNoSink;
  return CollectionSucceeded;
}
