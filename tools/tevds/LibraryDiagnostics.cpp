#include "tools/tevds/LibraryDiagnostics.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "tools/tevds/CommandError.h"

LibraryDiagnostics::LibraryDiagnostics() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw CommandError(ExitFailure,
                       std::string("cannot read the library's diagnostics: ") + strerror(errno));
  }
  reader_ = ends[0];
  writer_ = ends[1];
  fcntl(writer_, F_SETFL, fcntl(writer_, F_GETFL) | O_NONBLOCK);
}

LibraryDiagnostics::~LibraryDiagnostics() {
  Finish();
  if (reader_ >= 0) close(reader_);
}

void LibraryDiagnostics::Start(std::function<void(std::string)> line) {
  if (thread_.joinable() || reader_ < 0) return;
  line_ = std::move(line);
  thread_ = std::thread(&LibraryDiagnostics::Read, this, reader_);
}

// Putting /dev/null in the place of the writing end closes the pipe's last writer,
// so the reading thread meets the end of the pipe after the last line written. (Were
// /dev/null missing, the reading end would do: a write to it fails.)
void LibraryDiagnostics::Finish() {
  if (writer_ < 0) return;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup3(nowhere >= 0 ? nowhere : reader_, writer_, O_CLOEXEC);
  if (nowhere >= 0) close(nowhere);
  writer_ = -1;
  if (thread_.joinable()) thread_.join();
}

void LibraryDiagnostics::Read(int reader) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(reader, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      line_(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) line_(pending);
}
