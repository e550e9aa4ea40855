/*
 * Turns a subcommand's argument list into stored option values and positionals, and renders its
 * help from the same declarations. The Add methods must run before Parse, which sends each option
 * through ParseLong or ParseShort to a lookup and then to Store. Has, Value, Seconds and
 * Positional read what Parse left behind. Problems in the arguments end in Fail, which throws, so
 * the code after a failed check can rely on that check.
 */
#include "tools/tevds/ArgumentParser.h"

#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "tools/tevds/CommandError.h"

namespace {

// `text` broken into lines of at most 78 characters, each indented by six spaces.
std::string Wrapped(const std::string& text) {
  const size_t Width = 78 - 6;
  std::istringstream words(text);
  std::string result;
  std::string line;
  std::string word;
  // Extraction splits at any white space, so line breaks and repeated blanks in the text are lost.
  while (words >> word) {
    // The 1 is the space before the word. A word longer than Width is not split; it gets a line of
    // its own.
    if (!line.empty() && line.size() + 1 + word.size() > Width) {
      result += "      " + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return result + "      " + line + "\n";
}

}  // namespace

ArgumentParser::ArgumentParser(std::string command, std::string description)
    : command_(std::move(command)), description_(std::move(description)) {}

void ArgumentParser::AddFlag(const std::string& name, const std::string& help, char shortName) {
  // The empty value name is what marks an option as a flag in the rest of the class.
  options_.push_back({name, "", help, shortName});
}

void ArgumentParser::AddOption(const std::string& name, const std::string& valueName,
                               const std::string& help, char shortName) {
  options_.push_back({name, valueName, help, shortName});
}

void ArgumentParser::AddPositional(const std::string& name, const std::string& help) {
  // Declaration order is the order on the command line and the index for Positional.
  positionalSpecs_.push_back({name, help});
}

void ArgumentParser::AddNotes(const std::string& notes) { notes_ = notes; }

bool ArgumentParser::Parse(const std::vector<std::string>& args) {
  // A request for help wins over any problem of the other arguments.
  for (const std::string& arg : args) {
    // After "--" even "-h" is a positional, so the search for help ends here.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") return false;
  }
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are positionals too.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positionals_.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg[1] == '-') {
      // The index goes by pointer so that a value taken from the next argument is not parsed again
      // as an argument.
      ParseLong(args, &i);
    } else {
      ParseShort(args, &i);
    }
  }
  if (positionals_.size() < positionalSpecs_.size()) {
    // With one of two positionals given, index 1 names the first one missing.
    Fail("missing " + positionalSpecs_[positionals_.size()].name);
  }
  if (positionals_.size() > positionalSpecs_.size()) {
    Fail("unexpected argument '" + positionals_[positionalSpecs_.size()] + "'");
  }
  return true;
}

void ArgumentParser::ParseLong(const std::vector<std::string>& args, size_t* i) {
  const std::string& arg = args[*i];
  const size_t equals = arg.find('=');
  // For "--db=x" the equals sign is at 4, so 4 - 2 characters from position 2 give "db". Without
  // one, npos as the count takes the rest.
  const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
  const Option* option = FindOption(name);
  if (option == nullptr) Fail("unknown option --" + name);
  if (option->valueName.empty()) {
    if (equals != std::string::npos) Fail("--" + name + " takes no value");
    // A flag is stored with an empty value; its presence in values_ is what Has reports.
    Store(*option, "");
  } else if (equals != std::string::npos) {
    // Only the first equals sign separates, so "--db=a=b" stores "a=b".
    Store(*option, arg.substr(equals + 1));
  } else {
    if (*i + 1 >= args.size()) Fail("--" + name + " needs a value (" + option->valueName + ")");
    // The next argument is taken as it is, even if it starts with a dash.
    Store(*option, args[++*i]);
  }
}

void ArgumentParser::ParseShort(const std::vector<std::string>& args, size_t* i) {
  const std::string& arg = args[*i];
  const Option* option = FindShortOption(arg[1]);
  if (option == nullptr) Fail("unknown option " + arg);
  if (option->valueName.empty()) {
    // Short flags cannot be joined: with -v as a flag, "-vx" is refused as a whole.
    if (arg.size() > 2) Fail("unknown option " + arg);
    Store(*option, "");
  } else if (arg.size() > 2) {
    // Everything after the letter is the value, so "-i=NAME" would store "=NAME".
    Store(*option, arg.substr(2));
  } else {
    if (*i + 1 >= args.size()) {
      Fail(arg + " needs a value (" + option->valueName + ")");
    }
    Store(*option, args[++*i]);
  }
}

bool ArgumentParser::Has(const std::string& name) const { return values_.count(name) != 0; }

std::string ArgumentParser::Value(const std::string& name, const std::string& fallback) const {
  const auto found = values_.find(name);
  return found == values_.end() ? fallback : found->second;
}

long ArgumentParser::Seconds(const std::string& name, long fallback) const {
  if (!Has(name)) return fallback;
  const std::string text = Value(name);
  // Seven digits are enough for MaxSeconds and keep strtol within a 32-bit long. Signs, blanks and
  // an empty text fail here as well.
  const bool digits =
      !text.empty() && text.size() <= 7 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // -1 stands for unusable text, so the range check below reports both kinds of error; 2147484
  // parses but exceeds the limit by one.
  const long seconds = digits ? strtol(text.c_str(), nullptr, 10) : -1;
  if (seconds < 0 || seconds > MaxSeconds) {
    Fail("--" + name + " wants a whole number of seconds from 0 to " + std::to_string(MaxSeconds) +
         ", not '" + text + "'");
  }
  return seconds;
}

// Valid after a Parse that returned true; at() throws std::out_of_range for an index beyond the
// declared ones.
const std::string& ArgumentParser::Positional(size_t index) const { return positionals_.at(index); }

std::string ArgumentParser::Synopsis() const {
  std::string synopsis = "tevds " + command_;
  for (const Option& option : options_) {
    synopsis +=
        " [--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName) + "]";
  }
  for (const PositionalSpec& positional : positionalSpecs_) synopsis += " " + positional.name;
  return synopsis;
}

std::string ArgumentParser::OptionNames(const Option& option) {
  std::string names = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "";
  return names + "--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
}

std::string ArgumentParser::Help() const {
  std::ostringstream help;
  help << "usage: " << Synopsis() << "\n\n" << description_ << "\n";
  if (!positionalSpecs_.empty()) {
    help << "\narguments:\n";
    for (const PositionalSpec& positional : positionalSpecs_) {
      help << "  " << positional.name << "\n" << Wrapped(positional.help);
    }
  }
  help << "\noptions:\n";
  for (const Option& option : options_)
    help << "  " << OptionNames(option) << "\n" << Wrapped(option.help);
  // Help is not in options_, because Parse handles it itself, so its entry is written by hand.
  help << "  -h, --help\n      print this help and exit\n";
  if (!notes_.empty()) help << "\n" << notes_ << "\n";
  return help.str();
}

const ArgumentParser::Option* ArgumentParser::FindOption(const std::string& name) const {
  for (const Option& option : options_) {
    // Points into options_, so it holds only until another option is added.
    if (option.name == name) return &option;
  }
  return nullptr;
}

const ArgumentParser::Option* ArgumentParser::FindShortOption(char shortName) const {
  for (const Option& option : options_) {
    // 0 means no short form and must not match as a letter.
    if (option.shortName != 0 && option.shortName == shortName) return &option;
  }
  return nullptr;
}

void ArgumentParser::Store(const Option& option, const std::string& value) {
  // Values are keyed by the long name, so giving the short and the long form together also counts
  // as twice.
  if (Has(option.name)) Fail("--" + option.name + " is given twice");
  // Catches "--db=" as well as an empty separate argument.
  if (!option.valueName.empty() && value.empty()) {
    Fail("--" + option.name + " needs a value (" + option.valueName + ")");
  }
  values_[option.name] = value;
}

void ArgumentParser::Fail(const std::string& problem) const {
  throw CommandError(ExitUsage,
                     command_ + ": " + problem + " (see 'tevds " + command_ + " --help')");
}
