#include "tests/sim/BodyStream.h"

#include <utility>

struct BodyStream::Stream {
  SoupServerMessage* message;
  Pieces pieces;
  guint intervalMs;
  guint timer = 0;
  bool complete = false;
};

void BodyStream::Start(SoupServerMessage* message, Pieces pieces, guint intervalMs) {
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
  auto* stream = new Stream{message, std::move(pieces), intervalMs};
  g_object_ref(message);
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(OnWroteChunk), stream);
  g_signal_connect(message, "finished", G_CALLBACK(OnFinished), stream);
  Next(stream);
}

void BodyStream::Next(Stream* stream) {
  SoupMessageBody* body = soup_server_message_get_response_body(stream->message);
  std::string piece;
  if (stream->complete) return;
  if (!stream->pieces(&piece)) {
    stream->complete = true;
    soup_message_body_complete(body);
    return;
  }
  soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
}

void BodyStream::OnWroteChunk(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  if (stream->intervalMs == 0) {
    Next(stream);
    return;
  }
  soup_server_message_pause(message);
  stream->timer = g_timeout_add(stream->intervalMs, OnTick, stream);
}

gboolean BodyStream::OnTick(gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  stream->timer = 0;
  Next(stream);
  soup_server_message_unpause(stream->message);
  return G_SOURCE_REMOVE;
}

void BodyStream::OnFinished(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  if (stream->timer != 0) g_source_remove(stream->timer);
  g_signal_handlers_disconnect_by_data(message, stream);
  g_object_unref(message);
  delete stream;
}
