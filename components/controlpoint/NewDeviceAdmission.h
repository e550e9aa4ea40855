// NewDeviceAdmission: lets the SSDP messages that make GSSDP track a new root device
// (an ssdp:alive or a search answer for the search's target) through as the
// component's bounds allow, and loses none for them:
//   - NewDeviceGate decides whether a new device is taken now;
//   - one that is not waits in WaitingDevices with its message, which is handed to
//     GSSDP, as if just heard on the same client, once the device's turn comes: when
//     its sender's bucket has a token again, or a place of the search comes free;
//   - a device the gate forgets (its description could not be loaded) is made to
//     leave GSSDP too, by an ssdp:byebye that only GSSDP sees, so that it holds
//     nothing; it is kept away for a minute on the client that heard it
//     (FailedLoads), and taken afresh when heard after that.
// While devices wait, every new one waits behind them, so that the turns decide.
//
// The search tells it what GSSDP and the control points report (Tracked, Confirmed,
// Gone, LoadFailed). The first device that has to wait after none did, and the first
// that cannot be kept, are logged (see QuietLog).
//
// Component thread only. The object must outlive nothing it schedules: its sources
// end with it, or with Clear.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEADMISSION_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEADMISSION_H_

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/FailedLoads.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/NewDeviceGate.h"
#include "components/controlpoint/WaitingDevices.h"

class NewDeviceAdmission {
 public:
  NewDeviceAdmission(std::string target, const ComponentLimits& limits);
  ~NewDeviceAdmission();
  NewDeviceAdmission(const NewDeviceAdmission&) = delete;
  NewDeviceAdmission& operator=(const NewDeviceAdmission&) = delete;

  // The search's target, for the messages that follow.
  void SetTarget(std::string target) { target_ = std::move(target); }

  // Whether a message of `type` (GSSDPClient's "message-received") heard on `client`
  // from `from`:`port`, naming root device `udn`, may reach GSSDP now. False for a
  // message of a new device that waits, or could not be kept.
  bool Admits(GSSDPClient* client, const char* from, guint port, int type,
              SoupMessageHeaders* headers, const std::string& udn);
  // Whether the message being handled is one this object made GSSDP see; the search
  // looks away from those.
  bool IsOwnMessage() const { return ownMessage_; }
  // When the message being handled was heard: now, or for a message handed on after
  // it waited, when it came (a late answer stays late).
  int64_t HeardAt() const { return resentHeardAt_ != 0 ? resentHeardAt_ : g_get_monotonic_time(); }

  // What GSSDP and the control points report; a byebye heard on `client`.
  void Byebye(GSSDPClient* client, const std::string& udn);
  void Tracked(const std::string& udn);
  void Confirmed(const std::string& udn);
  void Gone(const std::string& udn);
  // A try to load the description of `usn` (root device `udn`) from `location` on
  // `controlPoint` failed; `anotherTry` when another one is due.
  void LoadFailed(GUPnPControlPoint* controlPoint, const std::string& usn, const std::string& udn,
                  const std::string& location, bool anotherTry);
  // `client` goes: nothing heard on it is replayed any more.
  void ClientGone(GSSDPClient* client);

  // The devices the gate holds, and those waiting.
  size_t Count() const { return gate_.Count(); }
  size_t Waiting() const { return waiting_.Count(); }
  void Clear();

 private:
  struct Forget {
    GObjectRef<GUPnPControlPoint> controlPoint;
    std::string usn;
  };

  bool IsNewDevice(int type, SoupMessageHeaders* headers) const;
  static WaitingDevices::Message Copy(GSSDPClient* client, const char* from, guint port, int type,
                                      SoupMessageHeaders* headers, const std::string& udn);
  // The key a device waits under: a device heard on two clients waits on each.
  static std::string WaitKey(const void* client, const std::string& udn);
  void Wait(const std::string& sender, WaitingDevices::Message message);
  // Takes what may be taken now, in turn, and plans the next pass.
  void Replay();
  void Resend(const WaitingDevices::Device& device);
  void ScheduleReplay(int64_t at);
  void ForgetLater(GUPnPControlPoint* controlPoint, const std::string& usn);
  void ForgetNow();
  static gboolean OnReplay(gpointer self);
  static gboolean OnForget(gpointer self);

  std::string target_;
  NewDeviceGate gate_;
  WaitingDevices waiting_;
  FailedLoads failedLoads_;
  GSource* replay_ = nullptr;
  int64_t replayAt_ = 0;
  std::vector<Forget> forgets_;
  GSource* forget_ = nullptr;
  bool ownMessage_ = false;
  int64_t resentHeardAt_ = 0;
  bool loggedWait_ = false;
  bool loggedDrop_ = false;
  // Tells a pass whether a handler it called destroyed this object.
  std::shared_ptr<bool> alive_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEADMISSION_H_
