// _IDeviceSearcherEvent: the callback interface a host implements to hear what the
// search found.
//
// Every callback is made on the library's worker thread, one at a time, after the
// database change it reports. `udn` is a device's UPnP UDN (the `uuid` column of
// server_tbl), valid only during the call: copy it to keep it. The interface is not
// reference counted; the object must stay valid from StartSearch until StopSearch
// has returned or the DeviceSearcher is destroyed. A callback must not call into the
// DeviceSearcher that made it, nor destroy it.
#ifndef TEVDS_API_IDEVICESEARCHEREVENT_H_
#define TEVDS_API_IDEVICESEARCHEREVENT_H_

class _IDeviceSearcherEvent {
 public:
  // A device was accepted and its row newly inserted (after its capabilities were
  // stored). A root device comes before the devices embedded in it.
  virtual void OnDeviceAdded(const wchar_t* udn) = 0;
  // As OnDeviceAdded, for a device whose row already existed and was refreshed.
  virtual void OnDeviceUpdated(const wchar_t* udn) = 0;
  // A root device left the network; called once for each row recorded under it
  // (the root and its embedded devices), each now marked absent.
  virtual void OnDeviceRemoved(const wchar_t* udn) = 0;
  // A maintenance pass marked an absent, long unseen row as expired.
  virtual void OnDeviceExpired(const wchar_t* udn) = 0;
  // A check queued by CheckDeviceConnection reached an outcome, now stored in the
  // row's connection_status; `udn` is exactly the text the host passed.
  virtual void OnConnectionChecked(const wchar_t* udn) = 0;

 protected:
  ~_IDeviceSearcherEvent() = default;
};

#endif  // TEVDS_API_IDEVICESEARCHEREVENT_H_
