// FetchTrust: what the description loader remembers of the fetches that ended, for
// each source (the SSDP sender that named the URL) and each host: whether the last
// one loaded its document or failed. A fetch is
//   trusted   when its source or its host loaded a document last time;
//   doubtful  otherwise, when its source or its host failed last time;
//   new       when neither has a fetch that ended.
// The loader serves trusted fetches first and doubtful ones last (FetchTurns): a
// flood of made-up devices whose locations never answer then stands behind every
// device of a host that answered, and each made-up sender, once it has failed,
// behind every newcomer.
//
// At most `most` sources and as many hosts are remembered; beyond that the one
// updated longest ago is forgotten, a doubtful one before any trusted one (a
// forgotten name is new again).
//
// Plain data; the loader uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_FETCHTRUST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_FETCHTRUST_H_

#include <stddef.h>

#include <list>
#include <string>
#include <unordered_map>

class FetchTrust {
 public:
  // In the order the loader serves them.
  enum class Trust { kTrusted, kNew, kDoubtful };

  explicit FetchTrust(size_t most) : sources_(most), hosts_(most) {}

  // A fetch of `source` from `host` loaded its document, or failed. An empty source
  // is not one (the host's own requests): only the host is remembered.
  void Loaded(const std::string& source, const std::string& host);
  void Failed(const std::string& source, const std::string& host);

  // The trust of a fetch of `source` from `host`.
  Trust Of(const std::string& source, const std::string& host) const;

  size_t Remembered() const { return sources_.Size() + hosts_.Size(); }

 private:
  // Names with the outcome of their last fetch, bounded as above.
  class Outcomes {
   public:
    explicit Outcomes(size_t most) : most_(most) {}
    void Set(const std::string& name, bool loaded);
    Trust Of(const std::string& name) const;
    size_t Size() const { return byName_.size(); }

   private:
    using Order = std::list<std::string>;  // oldest first
    struct Entry {
      bool loaded;
      Order::iterator place;
    };
    void Remove(const std::string& name);

    const size_t most_;
    std::unordered_map<std::string, Entry> byName_;
    Order loaded_;
    Order failed_;
  };

  Outcomes sources_;
  Outcomes hosts_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_FETCHTRUST_H_
