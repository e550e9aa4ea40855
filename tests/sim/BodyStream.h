// BodyStream: writes the body of a server message piece by piece, as a hostile
// device sends it: as fast as the client reads it, or one piece every so often.
//
// The message's status and headers (Content-Length, or chunked encoding) are set by
// the caller. The stream holds the message until it finishes: the body is complete,
// the client hung up, or the server went. The simulator's thread only.
#ifndef TEVDS_TESTS_SIM_BODYSTREAM_H_
#define TEVDS_TESTS_SIM_BODYSTREAM_H_

#include <libsoup/soup.h>

#include <functional>
#include <string>

class BodyStream {
 public:
  // Gives the next piece of the body in *piece (not empty); false when the body is
  // complete.
  using Pieces = std::function<bool(std::string* piece)>;

  // Starts writing the body of `message` from `pieces`, the first piece at once and
  // each next one `intervalMs` after the one before was written (0: as soon as it
  // was).
  static void Start(SoupServerMessage* message, Pieces pieces, guint intervalMs);

 private:
  struct Stream;
  static void Next(Stream* stream);
  static void OnWroteChunk(SoupServerMessage* message, gpointer stream);
  static void OnFinished(SoupServerMessage* message, gpointer stream);
  static gboolean OnTick(gpointer stream);
};

#endif  // TEVDS_TESTS_SIM_BODYSTREAM_H_
