#include "tools/tevds/ProgressLine.h"

#include "tools/tevds/OutputBuffer.h"

namespace {

// Carriage return, then erase to the end of the line.
const char EraseLine[] = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(const std::string& text) {
  if (!terminal_) return;
  out_ << EraseLine << text << std::flush;
  shown_ = true;
  OutputBuffer::Check(out_);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  out_ << EraseLine << std::flush;
  shown_ = false;
}
