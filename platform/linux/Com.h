// The COM and OLE Automation subset that the library and the two components call,
// implemented for Linux with the documented Windows semantics. Include it through
// platform/Platform.h, never directly.
//
// Interfaces keep their Windows virtual-table slot order. Class objects are found by
// CoCreateInstance in a process-wide table that CoRegisterClassObject fills (there
// is no system registry of servers here); a component or a test registers its class
// object, from the apartment of the threads that create it, before the library asks
// for it.
#ifndef TEVDS_PLATFORM_LINUX_COM_H_
#define TEVDS_PLATFORM_LINUX_COM_H_

#include "platform/linux/Win32.h"

typedef LONG HRESULT;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_ABORT ((HRESULT)0x80004004u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106u)
#define RPC_E_WRONG_THREAD ((HRESULT)0x8001010Eu)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_OBJISREG ((HRESULT)0x800401FBu)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200u)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201u)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)

// GUIDs.

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID& REFGUID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         a.Data4[0] == b.Data4[0] && a.Data4[1] == b.Data4[1] && a.Data4[2] == b.Data4[2] &&
         a.Data4[3] == b.Data4[3] && a.Data4[4] == b.Data4[4] && a.Data4[5] == b.Data4[5] &&
         a.Data4[6] == b.Data4[6] && a.Data4[7] == b.Data4[7];
}
#define IsEqualIID(a, b) IsEqualGUID((a), (b))
#define IsEqualCLSID(a, b) IsEqualGUID((a), (b))
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IErrorInfo;
extern const IID IID_ICreateErrorInfo;

// Strings and variants (OLE Automation).

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// A length-prefixed, NUL-terminated wide string from the BSTR allocator. A null BSTR
// is a valid value and means the empty text wherever a text is expected.
typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef DWORD LCID;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Allocates a copy of the NUL-terminated `text`; null for a null `text` or when out
// of memory. Free with SysFreeString.
BSTR SysAllocString(const OLECHAR* text);
// Allocates `length` characters plus a NUL; copies them from `text` when it is not
// null (embedded NULs included), else leaves them uninitialised. Null when out of
// memory.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; a null BSTR is ignored.
void SysFreeString(BSTR text);
// The length in characters (not counting the terminating NUL); 0 for a null BSTR.
UINT SysStringLen(BSTR text);
// The length in bytes (not counting the terminating NUL); 0 for a null BSTR.
UINT SysStringByteLen(BSTR text);

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
  VT_INT = 22,
  // Combined with a type: the variant holds a pointer to a value of that type, which
  // it does not own.
  VT_BYREF = 0x4000,
};

struct IUnknown;
struct IDispatch;

typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    BSTR* pbstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
} VARIANT, VARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)

// Sets the variant to VT_EMPTY without freeing anything.
void VariantInit(VARIANTARG* variant);
// Frees what the variant owns (a BSTR is freed, an interface released) and sets it
// to VT_EMPTY. S_OK; DISP_E_BADVARTYPE is not produced (every type above is known).
// A null pointer is outside the contract (Windows crashes); here it gives
// E_INVALIDARG.
HRESULT VariantClear(VARIANTARG* variant);
// Clears `destination`, then makes it a deep copy of `source` (a BSTR is copied, an
// interface AddRef'ed). A null BSTR is copied as an empty, allocated one, as Windows
// does. E_OUTOFMEMORY when a copy cannot be allocated. Null pointers are outside the
// contract (Windows crashes); here they give E_INVALIDARG.
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// IUnknown, IDispatch.

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

struct ITypeInfo;  // never called by this code base; opaque

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;  // the arguments, last argument first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  HRESULT scode;
} EXCEPINFO;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPID_UNKNOWN (-1)
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count,
                                                  LCID locale, DISPID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags,
                                           DISPPARAMS* parameters, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argumentError) = 0;
};

// Connection points.

struct IEnumConnectionPoints;  // opaque
struct IEnumConnections;       // opaque
struct IConnectionPoint;

struct IConnectionPointContainer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

struct IConnectionPoint : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) = 0;
};

// Error objects (one per thread).

struct IErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;
};

// Creates an error object (it answers QueryInterface for IErrorInfo too). S_OK, or
// E_OUTOFMEMORY.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error object with `info` (which may be null); the
// thread takes a reference of its own. `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the calling thread's error object to the caller (who releases it) and clears
// it: S_OK with the object, or S_FALSE with null when there is none. `reserved` must
// be 0 (E_INVALIDARG otherwise); a null `info` gives E_INVALIDARG.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// Apartments, class objects and CoCreateInstance.

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL 0x17u

#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

// Apartments, as on Windows: a thread joins a single-threaded apartment (STA) of its
// own or the process's one multithreaded apartment (MTA), which exists while at least
// one thread is in it. While the MTA exists, a thread that never called
// CoInitializeEx is in it too (the implicit MTA); with no MTA such a thread is in no
// apartment, and the functions below fail there with CO_E_NOTINITIALIZED.
// CoIncrementMTAUsage keeps the MTA without a thread in it.
//
// A class registration belongs to the apartment it was made in: only that
// apartment's threads find it and may revoke it, and it is revoked (its reference
// released) when the apartment ends: an STA at its thread's last CoUninitialize, the
// MTA at the last CoUninitialize of its last thread. A class object that threads of
// the MTA (such as the library's worker) are to create must therefore be registered
// from the MTA, and the MTA must live while they use it.

// Joins the calling thread to an apartment. S_OK the first time on a thread, S_FALSE
// for each further call in the same model (each call, S_FALSE included, must be
// matched by one CoUninitialize), RPC_E_CHANGED_MODE when the thread is already in
// the other model. `reserved` is ignored, as on Windows.
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
// Undoes one successful CoInitializeEx of the calling thread; ignored when there is
// none to undo. The last one leaves the apartment.
void CoUninitialize();

// Keeps the MTA in existence (making it when there is none) until the usage is given
// back, without a thread of its own in it: threads that never called CoInitializeEx
// are in the implicit MTA meanwhile. S_OK and the usage's cookie; E_INVALIDARG for a
// null `cookie`.
typedef struct CO_MTA_USAGE_COOKIE__* CO_MTA_USAGE_COOKIE;
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie);
// Gives a usage back; the MTA ends when that was its last thread or usage. S_OK, or
// E_INVALIDARG for a cookie that is no usage.
HRESULT CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie);

// Registers a class object for `clsid` in the calling thread's apartment for the
// CLSCTX bits of `context` (REGCLS_MULTIPLEUSE adds CLSCTX_INPROC_SERVER); the table
// holds a reference to `factory` until the registration is revoked. S_OK and a
// cookie; E_INVALIDARG for a null `factory` or `cookie`; CO_E_NOTINITIALIZED outside
// any apartment. While the apartment has a registration of `clsid` already, nothing
// is registered: S_OK with a cookie of 0 for REGCLS_MULTIPLEUSE, else CO_E_OBJISREG.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              LPDWORD cookie);
// Removes a registration and releases its reference. S_OK; RPC_E_WRONG_THREAD when
// the registration belongs to another apartment; E_INVALIDARG for an unknown (or
// already ended) cookie; CO_E_NOTINITIALIZED outside any apartment.
HRESULT CoRevokeClassObject(DWORD cookie);
// Creates an object of the class registered for `clsid` in the calling thread's
// apartment, for a context that shares a bit with `context`, through its
// IClassFactory, and asks it for `iid`. CO_E_NOTINITIALIZED outside any apartment;
// REGDB_E_CLASSNOTREG when no such class object is registered there; E_POINTER for a
// null `object`; otherwise the factory's result. *object is null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);

#endif  // TEVDS_PLATFORM_LINUX_COM_H_
