/*
 * Drives PresenceRules with real time, timers and HTTP loads, and reports devices found gone to
 * the search. Events from the search and the timers update the rules, after which StartChecks
 * turns due devices into loads; each finished load comes back through Checked, which may withdraw
 * the device and then fills the freed slot. checks_ holds the tickets of running loads, while
 * locations_ and byLocation_ link devices to description URLs so that loads made for other reasons
 * count as signs of life too. Nothing is checked or scheduled before Start or after Stop.
 */
#include "components/controlpoint/PresenceWatch.h"

#include "components/controlpoint/DeviceUrl.h"
#include "upnp/UPnPCPLib.h"

namespace {

// The loader serves its sources in turn; the checks are one of them, so that they
// take their share of its connections and never more.
constexpr char CheckSource[] = "presence checks";

constexpr int64_t MicrosecondsPerSecond = 1000 * 1000;

}  // namespace

PresenceWatch::PresenceWatch(Search* search, std::weak_ptr<DescriptionLoader> loader,
                             const PresenceRules::Timing& timing)
    : search_(search),
      loader_(std::move(loader)),
      timing_(timing),
      rules_(timing),
      windowTimer_([this] { OnWindowClosed(); }),
      searchTimer_([this] { OnSearchDue(); }),
      silenceTimer_([this] { OnSilenceTick(); }) {}

PresenceWatch::~PresenceWatch() { Stop(); }

void PresenceWatch::Start(unsigned searchIntervalSeconds) {
  Stop();
  running_ = true;
  searchInterval_ = static_cast<int64_t>(searchIntervalSeconds) * MicrosecondsPerSecond;
  // The observer captures this, so Stop has to take it off the loader again before the watch goes
  // away.
  if (std::shared_ptr<DescriptionLoader> loader = loader_.lock()) {
    loader->SetLoadObserver([this](const std::string& url) { DescriptionAnswered(url); });
  }
  ScheduleSearch();
  // With a limit of 60 s the tick comes every 15 s, so a device that falls silent while no search
  // goes out is noticed roughly 60 to 75 s after it was last heard.
  silenceTimer_.Start(timing_.silentLimit / 4);
}

void PresenceWatch::Stop() {
  if (!running_) return;
  running_ = false;
  if (std::shared_ptr<DescriptionLoader> loader = loader_.lock()) loader->SetLoadObserver(nullptr);
  windowTimer_.Cancel();
  searchTimer_.Cancel();
  silenceTimer_.Cancel();
  std::map<std::string, DescriptionLoader::Ticket> checks;
  // Emptied before the loads are cancelled, so checks_ no longer lists a ticket while it is being
  // cancelled.
  checks.swap(checks_);
  for (const auto& check : checks) DescriptionLoader::Cancel(check.second);
  rules_.Clear();
  byLocation_.clear();
  locations_.clear();
}

void PresenceWatch::SearchSent() {
  if (!running_) return;
  rules_.SearchSent(Now());
  ScheduleWindow();
  ScheduleSearch();
}

void PresenceWatch::Appeared(const std::string& udn, const std::string& location,
                             const std::string& sender) {
  if (!running_) return;
  // Tracking comes first, because NoteAddress ignores a device the rules do not know.
  rules_.Track(udn, Now());
  rules_.NoteAddress(udn, DeviceUrl::HostOf(location));
  rules_.NoteAddress(udn, sender);
  std::string& known = locations_[udn];
  if (known != location) {
    byLocation_.erase(known);
    known = location;
    byLocation_[location] = udn;
  }
}

void PresenceWatch::Left(const std::string& udn) {
  rules_.Forget(udn);
  auto check = checks_.find(udn);
  if (check != checks_.end()) {
    DescriptionLoader::Cancel(check->second);
    checks_.erase(check);
  }
  auto location = locations_.find(udn);
  if (location != locations_.end()) {
    auto owner = byLocation_.find(location->second);
    // Another device may have been announced at the same URL since; its entry must stay.
    if (owner != byLocation_.end() && owner->second == udn) byLocation_.erase(owner);
    locations_.erase(location);
  }
  // A check it held may let a waiting one start.
  StartChecks();
}

void PresenceWatch::Heard(const std::string& udn, const std::string& sender) {
  if (!rules_.IsTracked(udn)) return;
  rules_.Heard(udn, Now());
  rules_.NoteAddress(udn, sender);
}

bool PresenceWatch::TakesByebye(const std::string& udn, const std::string& sender) {
  // An empty sender is never an own address, so a byebye without one leads to a check if the
  // device is tracked.
  if (!rules_.IsTracked(udn) || rules_.IsOwnAddress(udn, sender)) return true;
  rules_.Suspect(udn);
  StartChecks();
  return false;
}

void PresenceWatch::ScheduleWindow() {
  const int64_t close = rules_.NextWindowClose();
  if (close < 0) {
    windowTimer_.Cancel();
  } else if (!windowTimer_.IsPending()) {
    // All windows have the same length, so a pending timer already stands for the earliest one and
    // a later search needs no restart. With 6 s windows and searches at 0 s and 2 s, it runs to 6
    // s, then for 2 s more.
    windowTimer_.Start(close - Now());
  }
}

void PresenceWatch::ScheduleSearch() {
  // A search sent by anyone puts the component's own off for a whole interval.
  if (searchInterval_ > 0) searchTimer_.Start(searchInterval_);
}

void PresenceWatch::OnWindowClosed() {
  rules_.CloseWindows(Now());
  ScheduleWindow();
  StartChecks();
}

void PresenceWatch::OnSearchDue() {
  search_->Again();
  // No context sent it (none is up yet): it is tried again an interval later.
  if (!searchTimer_.IsPending()) ScheduleSearch();
}

void PresenceWatch::OnSilenceTick() {
  silenceTimer_.Start(timing_.silentLimit / 4);
  rules_.CheckSilence(Now());
  StartChecks();
}

void PresenceWatch::StartChecks() {
  if (!running_) return;
  std::string udn;
  while (rules_.NextCheck(Now(), &udn)) {
    // A dropped check gives its slot back but does not make the device due again, so this loop
    // cannot get the same device over and over.
    if (!StartCheck(udn)) rules_.CheckDropped(udn);
  }
}

// Returns false when no load was started; the caller must then drop the check, or its slot would
// stay taken.
bool PresenceWatch::StartCheck(const std::string& udn) {
  GObjectRef<GUPnPDeviceProxy> proxy = search_->Lookup(udn);
  std::shared_ptr<DescriptionLoader> loader = loader_.lock();
  if (!proxy || !loader) return false;
  GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy.Get());
  const char* location = gupnp_device_info_get_location(info);
  GUPnPContext* context = gupnp_device_info_get_context(info);
  if (location == nullptr || context == nullptr) return false;
  DescriptionLoader::Ticket ticket =
      loader->Load(location, CheckSource, context,
                   [this, udn](const CpError& error, const std::string&) { Checked(udn, error); });
  if (!ticket) return false;
  checks_[udn] = std::move(ticket);
  return true;
}

void PresenceWatch::Checked(const std::string& udn, const CpError& error) {
  checks_.erase(udn);
  // Only CP_E_UNREACHABLE speaks for absence; any other error, such as a bad status or an unusable
  // description, counts as an answer.
  const PresenceRules::CheckOutcome outcome = error.code == CP_E_UNREACHABLE
                                                  ? PresenceRules::CheckOutcome::Unreachable
                                                  : PresenceRules::CheckOutcome::Answered;
  if (rules_.CheckDone(udn, outcome, Now())) search_->Vanished(udn);
  // The finished check has freed a slot. If Vanished led to Stop, running_ is false and this does
  // nothing.
  StartChecks();
}

void PresenceWatch::DescriptionAnswered(const std::string& url) {
  auto owner = byLocation_.find(url);
  if (owner != byLocation_.end()) rules_.Heard(owner->second, Now());
}
