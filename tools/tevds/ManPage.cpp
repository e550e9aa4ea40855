// Writes the man page tevds.1 to standard output, from the table of commands that
// the tevds command's own help is made of. Run at build time; it starts no search and
// so needs no network.
#include <iostream>
#include <sstream>
#include <string>

#include "platform/HostSetupKeys.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/CommonOptions.h"

#ifndef TEVDS_VERSION
#define TEVDS_VERSION "unknown"
#endif

namespace {

// `text` as troff text: backslashes and hyphens escaped, and no line starting with a
// control character.
std::string Escaped(const std::string& text) {
  std::string escaped;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) escaped += "\\&";
    if (c == '\\') {
      escaped += "\\e";
    } else if (c == '-') {
      escaped += "\\-";
    } else {
      escaped += c;
    }
    lineStart = c == '\n';
  }
  return escaped;
}

// A paragraph of the help (lines broken for 80 columns) as one filled paragraph; a
// blank line starts a new one.
std::string Paragraphs(const std::string& text) {
  std::string joined;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      joined += "\n.PP\n";
    } else {
      joined += (joined.empty() || joined.back() == '\n' ? "" : " ") + line;
    }
  }
  return Escaped(joined) + "\n";
}

void WriteCommand(const Command& command, std::ostream& out) {
  const ArgumentParser parser = command.MakeParser();
  out << ".SS " << command.name << "\n"
      << ".B " << Escaped(parser.Synopsis()) << "\n.PP\n"
      << Paragraphs(parser.description());
  for (const ArgumentParser::PositionalSpec& positional : parser.positionals()) {
    out << ".TP\n.I " << Escaped(positional.name) << "\n" << Escaped(positional.help) << "\n";
  }
  for (const ArgumentParser::Option& option : parser.options()) {
    out << ".TP\n.B " << Escaped(ArgumentParser::OptionNames(option)) << "\n"
        << Escaped(option.help) << "\n";
  }
  out << ".TP\n.B " << Escaped("-h, --help") << "\nprint the command's help and exit\n";
}

}  // namespace

int main() {
  std::ostream& out = std::cout;
  out << ".TH TEVDS 1 \"\" \"tevds " << TEVDS_VERSION << "\" \"User Commands\"\n"
      << ".SH NAME\ntevds \\- " << Escaped(CommonOptions::ToolSummary) << "\n"
      << ".SH SYNOPSIS\n.B tevds\n.I COMMAND\n.RI [ OPTIONS ]\n.br\n.B tevds \\-\\-version\n"
      << ".SH DESCRIPTION\n"
      << Paragraphs(CommonOptions::ToolDescription) << ".SH COMMANDS\n";
  for (const Command& command : Command::All()) WriteCommand(command, out);
  out << ".SH NOTES\n.nf\n"
      << Escaped(CommonOptions::Notes()) << "\n.fi\n"
      << ".SH FILES\n.TP\n.I " << Escaped(host_setup::DefaultRegistryFile)
      << "\nthe settings (the registry of the local machine, in the .reg export format); "
         "\\fBtevds settings\\fR shows them\n"
      << ".TP\n.I " << Escaped(host_setup::DefaultDatabasePath) << "\nthe database\n"
      << ".SH \"SEE ALSO\"\n.BR sqlite3 (1)\n";
  out.flush();
  return out ? 0 : 1;
}
