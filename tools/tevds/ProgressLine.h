// ProgressLine: the one status line that a running search keeps rewriting at the
// bottom of a terminal ("12 s  devices seen 3, recorded 2").
//
// When standard output is no terminal, or one that cannot take control sequences
// (TERM unset or "dumb"), the line is never written, so logs, pipes and simple
// terminals get plain lines only. Clear the line before printing anything else.
#ifndef TEVDS_TOOLS_TEVDS_PROGRESSLINE_H_
#define TEVDS_TOOLS_TEVDS_PROGRESSLINE_H_

#include <ostream>
#include <string>

class ProgressLine {
 public:
  // `terminal`: whether `out` is a capable terminal
  // (TerminalText::StandardOutputIsCapableTerminal).
  ProgressLine(std::ostream& out, bool terminal);
  ~ProgressLine();

  bool terminal() const { return terminal_; }
  // Replaces the line by `text` (on a terminal). Throws CommandError when the output
  // cannot be written.
  void Show(const std::string& text);
  // Removes the line, if one is shown.
  void Clear();

 private:
  std::ostream& out_;
  bool terminal_;
  bool shown_ = false;
};

#endif  // TEVDS_TOOLS_TEVDS_PROGRESSLINE_H_
