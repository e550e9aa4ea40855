#include "upnp/DeviceFindEventListener.h"

#include "engine/CSLock.h"
#include "platform/ComCallGuard.h"
#include "platform/ComInterfaces.h"
#include "upnp/UPnPCPLib.h"

namespace {

// How the sink takes an argument: a text (the UDN), a 32-bit value, or the value of
// DeviceAppeared that it drops, whose type therefore does not matter.
enum class ArgumentUse { Text, Number, Dropped };

// The events of _IMrsUPnPDeviceFinderEvents and the use of each argument, in declared
// order.
struct EventDescription {
  DISPID id;
  UINT argumentCount;
  ArgumentUse arguments[4];
};

const EventDescription Events[] = {
    {DISPID_CpFinderNotice, 0, {}},
    {DISPID_CpDeviceAppeared, 2, {ArgumentUse::Text, ArgumentUse::Dropped}},
    {DISPID_CpDeviceDisappeared, 1, {ArgumentUse::Text}},
    {DISPID_CpFinderReport,
     4,
     {ArgumentUse::Number, ArgumentUse::Number, ArgumentUse::Number, ArgumentUse::Number}},
};

const EventDescription* FindEvent(DISPID id) {
  for (const EventDescription& event : Events) {
    if (event.id == id) return &event;
  }
  return nullptr;
}

// DISPPARAMS holds the arguments last first; `index` counts in declared order.
const VARIANT& Argument(const DISPPARAMS& parameters, UINT index) {
  return parameters.rgvarg[parameters.cArgs - 1 - index];
}

const VARTYPE ByReferenceText = VT_BYREF | VT_BSTR;

// S_OK when `argument` can serve as `use`.
HRESULT CheckArgument(ArgumentUse use, const VARIANT& argument) {
  switch (use) {
    case ArgumentUse::Text:
      if (argument.vt == VT_BSTR) return S_OK;
      if (argument.vt != ByReferenceText) return DISP_E_TYPEMISMATCH;
      return argument.pbstrVal != nullptr ? S_OK : E_INVALIDARG;  // counted, not given
    case ArgumentUse::Number:
      return argument.vt == VT_I4 ? S_OK : DISP_E_TYPEMISMATCH;
    case ArgumentUse::Dropped:
      break;
  }
  return S_OK;
}

// On a type mismatch *badArgument is the argument's index in rgvarg, as IDispatch
// reports it.
HRESULT CheckArguments(const EventDescription& event, const DISPPARAMS* parameters,
                       UINT* badArgument) {
  UINT count = parameters == nullptr ? 0 : parameters->cArgs;
  if (count != event.argumentCount) return DISP_E_BADPARAMCOUNT;
  if (count != 0 && parameters->rgvarg == nullptr) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    HRESULT checked = CheckArgument(event.arguments[i], Argument(*parameters, i));
    if (checked == DISP_E_TYPEMISMATCH && badArgument != nullptr) *badArgument = count - 1 - i;
    if (FAILED(checked)) return checked;
  }
  return S_OK;
}

// The BSTR of a checked text argument.
BSTR TextArgument(const VARIANT& argument) {
  return argument.vt == VT_BSTR ? argument.bstrVal : *argument.pbstrVal;
}

// The value of a dropped argument as the handler takes it: 0 unless it is a VT_I4.
LONG DroppedNumber(const VARIANT& argument) { return argument.vt == VT_I4 ? argument.lVal : 0; }

// A null BSTR is the empty text.
const wchar_t* TextOf(BSTR text) { return text == nullptr ? L"" : text; }

}  // namespace

DeviceFindEventListener::DeviceFindEventListener()
    : RefCounted<IDispatch>(0), cookie(NotConnected), owner_(nullptr) {}

DeviceFindEventListener::~DeviceFindEventListener() {}

HRESULT STDMETHODCALLTYPE DeviceFindEventListener::QueryInterface(REFIID iid, void** object) {
  return AnswerQueryInterface(static_cast<IDispatch*>(this), iid,
                              {&IID_IUnknown, &IID_IDispatch, &DIID__IMrsUPnPDeviceFinderEvents},
                              object);
}

HRESULT STDMETHODCALLTYPE DeviceFindEventListener::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceFindEventListener::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DeviceFindEventListener::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                                                                 DISPID*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DeviceFindEventListener::Invoke(DISPID member, REFIID, LCID, WORD,
                                                          DISPPARAMS* parameters, VARIANT*,
                                                          EXCEPINFO*, UINT* argumentError) {
  const EventDescription* event = FindEvent(member);
  if (event == nullptr) return S_OK;
  HRESULT checked = CheckArguments(*event, parameters, argumentError);
  if (FAILED(checked)) return checked;
  // The owner copies what it keeps; what it throws, running out of memory above all,
  // must not unwind into the component.
  return GuardComCall([&]() -> HRESULT {
    switch (member) {
      case DISPID_CpFinderNotice:
        return OnFinderNotice();
      case DISPID_CpDeviceAppeared:
        return OnDeviceAppeared(TextArgument(Argument(*parameters, 0)),
                                DroppedNumber(Argument(*parameters, 1)));
      case DISPID_CpDeviceDisappeared:
        return OnDeviceDisappeared(TextArgument(Argument(*parameters, 0)));
      default:
        return OnFinderReport(Argument(*parameters, 0).lVal, Argument(*parameters, 1).lVal,
                              Argument(*parameters, 2).lVal, Argument(*parameters, 3).lVal);
    }
  });
}

HRESULT DeviceFindEventListener::OnFinderNotice() {
  CSLock hold(&ownerLock_);
  if (owner_ == nullptr) return E_FAIL;
  return static_cast<HRESULT>(owner_->OnFinderNotice());
}

HRESULT DeviceFindEventListener::OnDeviceAppeared(BSTR udn, LONG) {
  CSLock hold(&ownerLock_);
  if (owner_ == nullptr) return E_FAIL;
  return static_cast<HRESULT>(owner_->OnDeviceAppeared(TextOf(udn)));
}

HRESULT DeviceFindEventListener::OnDeviceDisappeared(BSTR udn) {
  CSLock hold(&ownerLock_);
  if (owner_ == nullptr) return E_FAIL;
  return static_cast<HRESULT>(owner_->OnDeviceDisappeared(TextOf(udn)));
}

HRESULT DeviceFindEventListener::OnFinderReport(LONG first, LONG second, LONG, LONG) {
  CSLock hold(&ownerLock_);
  if (owner_ == nullptr) return E_FAIL;
  return static_cast<HRESULT>(owner_->OnFinderReport(first, second));
}

void DeviceFindEventListener::SetOwner(IDeviceFindEventListenerOwner* newOwner) {
  CSLock hold(&ownerLock_);
  owner_ = newOwner;
}
