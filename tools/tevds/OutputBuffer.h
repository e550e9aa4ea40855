// OutputBuffer: the tool's standard output: a stream buffer over a file descriptor
// that remembers why a write failed, so that a closed pipe or a full disk ends the
// command with a clear message instead of passing unnoticed.
//
//   OutputBuffer buffer(STDOUT_FILENO);
//   std::streambuf* previous = std::cout.rdbuf(&buffer);
//   ...
//   OutputBuffer::Check(std::cout);   // throws CommandError when a write failed
//
// After a failed write every later write fails too. SIGPIPE must be ignored (the
// tool does so at its start), so that a closed pipe shows as EPIPE. One thread.
#ifndef TEVDS_TOOLS_TEVDS_OUTPUTBUFFER_H_
#define TEVDS_TOOLS_TEVDS_OUTPUTBUFFER_H_

#include <ostream>
#include <streambuf>

class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int file);
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno of the first failed write, or 0.
  int error() const { return error_; }

  // Flushes `out` and throws CommandError (ExitFailure, "standard output: <why>")
  // when it failed, now or before.
  static void Check(std::ostream& out);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes out what the buffer holds; false once a write failed.
  bool Drain();

  int file_;
  int error_ = 0;
  char buffer_[8192];
};

#endif  // TEVDS_TOOLS_TEVDS_OUTPUTBUFFER_H_
