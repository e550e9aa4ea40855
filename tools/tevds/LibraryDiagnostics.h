// LibraryDiagnostics: the library's diagnostics lines (engine/Diagnostics.h), which
// the tool reads itself rather than letting the library write them to standard
// error, so that it can print them between its own lines and count the devices that
// the warnings say were not stored.
//
// A pipe: the library is handed its writing end as the host set-up value
// Diagnostics\Output "fd:N" (LibrarySettings); a thread reads the other end and hands
// each line to the callback given to Start. The writing end does not block: should
// the pipe ever be full, a line is lost rather than the library held up.
//
// Make it on the main thread; Start it once the stop signals are blocked
// (StopSignal), since it starts a thread; Finish it once the search is stopped.
#ifndef TEVDS_TOOLS_TEVDS_LIBRARYDIAGNOSTICS_H_
#define TEVDS_TOOLS_TEVDS_LIBRARYDIAGNOSTICS_H_

#include <functional>
#include <string>
#include <thread>

class LibraryDiagnostics {
 public:
  // Throws CommandError (ExitFailure) when the pipe cannot be made.
  LibraryDiagnostics();
  // Finishes.
  ~LibraryDiagnostics();
  LibraryDiagnostics(const LibraryDiagnostics&) = delete;
  LibraryDiagnostics& operator=(const LibraryDiagnostics&) = delete;

  // The descriptor the library writes to.
  int descriptor() const { return writer_; }

  // Starts the thread that hands each line, without its newline, to `line`.
  void Start(std::function<void(std::string)> line);
  // Every line written so far has been handed out when this returns. The library's
  // later lines go to /dev/null: the descriptor it was given stays open (a closed one
  // could be reused for another file, which the library would then write into).
  void Finish();

 private:
  void Read(int reader);

  int writer_ = -1;
  int reader_ = -1;
  std::function<void(std::string)> line_;
  std::thread thread_;
};

#endif  // TEVDS_TOOLS_TEVDS_LIBRARYDIAGNOSTICS_H_
