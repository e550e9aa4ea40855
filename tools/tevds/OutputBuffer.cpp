/*
 * Collects output in a fixed array and passes it to a file descriptor when the array is full or
 * the stream is flushed. All writing goes through Drain, which records the first error; from then
 * on it refuses further data, the stream turns to a failed state, and Check converts that into an
 * exception.
 */
#include "tools/tevds/OutputBuffer.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tools/tevds/CommandError.h"

OutputBuffer::OutputBuffer(int file) : file_(file) { setp(buffer_, buffer_ + sizeof(buffer_)); }

// A failure at this point cannot be reported, so Check has to run before the buffer is destroyed.
OutputBuffer::~OutputBuffer() { Drain(); }

void OutputBuffer::Check(std::ostream& out) {
  out.flush();
  if (!out.fail()) return;
  const OutputBuffer* buffer = dynamic_cast<const OutputBuffer*>(out.rdbuf());
  // A stream with another kind of buffer has no stored error and gets the general message.
  const int error = buffer != nullptr ? buffer->error() : 0;
  throw CommandError(ExitFailure, std::string("standard output: ") +
                                      (error != 0 ? strerror(error) : "cannot be written"));
}

std::streambuf::int_type OutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    // With an empty buffer, 20000 bytes go in as 8192, 8192 and 3616, with a drain before the
    // second and third part; the last part stays buffered. A short count tells the stream that the
    // write failed.
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize part = std::min(room, count - done);
    memcpy(pptr(), text + done, static_cast<size_t>(part));
    pbump(static_cast<int>(part));
    done += part;
  }
  return done;
}

int OutputBuffer::sync() { return Drain() ? 0 : -1; }

bool OutputBuffer::Drain() {
  if (error_ != 0) {
    setp(buffer_, buffer_ + sizeof(buffer_));
    return false;
  }
  const char* next = pbase();
  while (next < pptr()) {
    const ssize_t written = write(file_, next, static_cast<size_t>(pptr() - next));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is recorded as EIO; otherwise the loop could
      // spin forever.
      error_ = written < 0 ? errno : EIO;
      break;
    }
    next += written;
  }
  // Runs after a failure too, dropping the unwritten rest so that the pointers stay valid for
  // later calls.
  setp(buffer_, buffer_ + sizeof(buffer_));
  return error_ == 0;
}
