// ArgumentParser: the options and arguments of one subcommand, and its --help text.
//
// A subcommand declares its flags (--all), its options with a value (--db FILE, given
// as "--db FILE" or "--db=FILE") and its required positional arguments, then calls
// Parse once. A flag or option may have a one-letter form as well ("-v", "-i NAME"
// or "-iNAME"). "-h" and "--help" ask for the help text; "--" ends the options.
#ifndef TEVDS_TOOLS_TEVDS_ARGUMENTPARSER_H_
#define TEVDS_TOOLS_TEVDS_ARGUMENTPARSER_H_

#include <map>
#include <string>
#include <vector>

class ArgumentParser {
 public:
  // `command` is the subcommand's name, `description` the paragraph of its help text.
  ArgumentParser(std::string command, std::string description);

  struct Option {
    std::string name;
    std::string valueName;  // empty for a flag
    std::string help;
    char shortName;  // 0: none
  };
  struct PositionalSpec {
    std::string name;
    std::string help;
  };

  void AddFlag(const std::string& name, const std::string& help, char shortName = 0);
  void AddOption(const std::string& name, const std::string& valueName, const std::string& help,
                 char shortName = 0);
  void AddPositional(const std::string& name, const std::string& help);
  // A paragraph printed at the end of the help text (exit codes, environment).
  void AddNotes(const std::string& notes);

  // Parses the arguments that follow the subcommand's name. True when the command
  // is to run; false when help was asked for (print Help()). Throws CommandError
  // (ExitUsage) for an unknown option, a missing or repeated value, a missing or an
  // extra positional argument.
  bool Parse(const std::vector<std::string>& args);

  bool Has(const std::string& name) const;
  // The value of an option, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  // The value of an option as a whole number of seconds (0 to MaxSeconds), or
  // `fallback` when it was not given. Throws CommandError (ExitUsage) for another text.
  long Seconds(const std::string& name, long fallback) const;
  // The positional argument at `index` (they are all required).
  const std::string& Positional(size_t index) const;

  // The help text: synopsis, description, arguments, options, notes.
  std::string Help() const;
  // The synopsis alone, without "usage: ".
  std::string Synopsis() const;

  // What was declared, for other renderings of the help (the man page).
  const std::string& command() const { return command_; }
  const std::string& description() const { return description_; }
  const std::string& notes() const { return notes_; }
  const std::vector<Option>& options() const { return options_; }
  const std::vector<PositionalSpec>& positionals() const { return positionalSpecs_; }
  // An option's names as its help lists them: "-i, --interface NAME".
  static std::string OptionNames(const Option& option);

  // The largest number of seconds Seconds accepts (its milliseconds fit in 31 bits).
  static const long MaxSeconds = 2147483;

 private:
  const Option* FindOption(const std::string& name) const;
  const Option* FindShortOption(char shortName) const;
  // Parses the option at args[*i] (advancing *i past a separate value).
  void ParseLong(const std::vector<std::string>& args, size_t* i);
  void ParseShort(const std::vector<std::string>& args, size_t* i);
  void Store(const Option& option, const std::string& value);
  [[noreturn]] void Fail(const std::string& problem) const;

  std::string command_;
  std::string description_;
  std::string notes_;
  std::vector<Option> options_;
  std::vector<PositionalSpec> positionalSpecs_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positionals_;
};

#endif  // TEVDS_TOOLS_TEVDS_ARGUMENTPARSER_H_
