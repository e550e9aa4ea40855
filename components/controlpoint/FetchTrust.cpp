/*
 * Remembers the last outcome of each name in a hash map whose entries hold an iterator into one of
 * two lists, loaded or failed. Set and Remove change map and list together, so a name is found,
 * moved or evicted without walking a list.
 */
#include "components/controlpoint/FetchTrust.h"

void FetchTrust::Loaded(const std::string& source, const std::string& host) {
  if (!source.empty()) sources_.Set(source, true);
  hosts_.Set(host, true);
}

void FetchTrust::Failed(const std::string& source, const std::string& host) {
  if (!source.empty()) sources_.Set(source, false);
  hosts_.Set(host, false);
}

FetchTrust::Trust FetchTrust::Of(const std::string& source, const std::string& host) const {
  const Trust bySource = source.empty() ? Trust::kNew : sources_.Of(source);
  const Trust byHost = hosts_.Of(host);
  if (bySource == Trust::kTrusted || byHost == Trust::kTrusted) return Trust::kTrusted;
  if (bySource == Trust::kDoubtful || byHost == Trust::kDoubtful) return Trust::kDoubtful;
  return Trust::kNew;
}

void FetchTrust::Outcomes::Set(const std::string& name, bool loaded) {
  // Taking the name out first moves it to the newest end, and keeps an update of a known name from
  // evicting another.
  Remove(name);
  if (most_ == 0) return;
  if (byName_.size() >= most_) {
    // With room for 2, a loaded and b failed, setting c drops b even if a is older.
    const std::string oldest = failed_.empty() ? loaded_.front() : failed_.front();
    Remove(oldest);
  }
  Order& order = loaded ? loaded_ : failed_;
  byName_[name] = Entry{loaded, order.insert(order.end(), name)};
}

FetchTrust::Trust FetchTrust::Outcomes::Of(const std::string& name) const {
  auto found = byName_.find(name);
  if (found == byName_.end()) return Trust::kNew;
  return found->second.loaded ? Trust::kTrusted : Trust::kDoubtful;
}

void FetchTrust::Outcomes::Remove(const std::string& name) {
  auto found = byName_.find(name);
  if (found == byName_.end()) return;
  (found->second.loaded ? loaded_ : failed_).erase(found->second.place);
  byName_.erase(found);
}
