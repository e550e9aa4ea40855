#include "components/controlpoint/FollowUpRounds.h"

#include "components/controlpoint/CpControlPoint.h"

FollowUpRounds::FollowUpRounds(const SsdpReader* reader, GUPnPControlPoint* controlPoint, Send send)
    : reader_(reader), controlPoint_(controlPoint), send_(std::move(send)) {}

FollowUpRounds::~FollowUpRounds() {
  if (window_ == nullptr) return;
  g_source_destroy(window_);
  g_source_unref(window_);
}

void FollowUpRounds::Begin(unsigned mx, bool followUp) {
  if (reader_ == nullptr || rounds_.InRound()) return;
  rounds_.Began(mx, reader_->Dropped(), CpControlPoint::Discovered(controlPoint_), followUp);
  window_ = g_timeout_source_new(static_cast<guint>(SearchRounds::WindowOf(mx) / 1000));
  g_source_set_callback(window_, &FollowUpRounds::OnWindowClosed, this, nullptr);
  g_source_attach(window_, g_main_context_get_thread_default());
}

gboolean FollowUpRounds::OnWindowClosed(gpointer self) {
  auto* rounds = static_cast<FollowUpRounds*>(self);
  g_source_unref(rounds->window_);
  rounds->window_ = nullptr;
  const unsigned mx = rounds->rounds_.Ended(rounds->reader_->Dropped(),
                                            CpControlPoint::Discovered(rounds->controlPoint_));
  if (mx != 0 && rounds->send_(mx)) rounds->Begin(mx, true);
  return G_SOURCE_REMOVE;
}
