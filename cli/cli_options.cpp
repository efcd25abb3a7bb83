/*
 * Turns the command line into a TCliOptions and builds the help text from the same option table.
 * ParseCommandLine walks the arguments twice: the first pass finds the --settings value, then the
 * settings file is laid down as a base and a second pass puts the options over it. An option is
 * looked up by its long name, directly or through its letter, and its row's Apply changes the
 * TParsed of that pass; other arguments become inputs in their order. Bad input raises
 * EUsageError. The template and the --json line builder are settled last, from the finished
 * values.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <functional>
#include <optional>
#include <string_view>

#include "buildrun/field_forms.h"
#include "buildrun/placeholders.h"
#include "cli/json_line.h"
#include "pagecache/max_age.h"
#include "settings/build_settings.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

// Bounds --jobs and --per-host alike. The help texts of both spell out 256, so they have to change
// with it.
constexpr int MaxJobs = 256;
constexpr double MaxTimeoutSeconds = 3600;

// The options as read, before the template is chosen from them.
struct TParsed {
  TCliOptions Options;
  // Counted from 1: format 2 is Templates[1].
  int Format = 1;
  // Optional, so that a --template given with an empty text still counts as given and wins over
  // the format.
  std::optional<std::string> Template;
  std::array<std::string, 4> Templates = DefaultTemplates;
  // Read from the first pass alone; in the second pass it is set again and not looked at.
  std::optional<std::string> SettingsFile;  // --settings
};

// One row serves parsing and help, so an option added to the table is accepted and described at
// once.
struct TOptionRow {
  // With its dashes, as typed; also what the messages call the option when its letter was used.
  std::string_view Name;
  std::string_view ValueName;  // empty: the option takes no value
  std::string_view Help;
  // Runs once in each pass, on a different TParsed, so it must keep its changes inside the one it
  // is given. Refuses a bad value by raising EUsageError.
  std::function<void(TParsed&, const std::string& name, const std::string& value)> Apply;
};

// The one-letter forms: "-j 4", "-j4", and flags together ("-qV").
struct TShortName {
  char Letter;
  std::string_view Name;
};
// Each name must be spelled as in OptionTable: a letter whose name has no row there is reported as
// an unknown option.
constexpr TShortName ShortNames[] = {
    {'j', "--jobs"},  {'t', "--timeout"},    {'o', "--output"}, {'q', "--quiet"},
    {'A', "--user-agent"}, {'V', "--version"}, {'h', "--help"},
};

// The whole value must be a number within low and high, both included. from_chars takes no leading
// blank or plus sign.
long ParseInteger(const std::string& name, const std::string& value, long low, long high) {
  long number = 0;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, number);
  // For "12x" from_chars reads 12 and stops at the x, so ptr != end refuses it; a number too large
  // for a long comes back as an error in ec.
  if (value.empty() || ec != std::errc() || ptr != end || number < low || number > high) {
    throw EUsageError("bad number for " + name + ": '" + value + "' (expected " +
                      std::to_string(low) + " to " + std::to_string(high) + ")");
  }
  return number;
}

double ParseSeconds(const std::string& name, const std::string& value) {
  double seconds = 0;
  const char* end = value.data() + value.size();
  // from_chars does not follow the locale's decimal point.
  auto [ptr, ec] = std::from_chars(value.data(), end, seconds, std::chars_format::fixed);
  // The fixed form stops "1e3" at the e, which ptr != end then refuses. "inf" and "nan" do parse,
  // hence isfinite. The 3600 of the message is written out and has to follow MaxTimeoutSeconds.
  if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
      seconds <= 0 || seconds > MaxTimeoutSeconds) {
    throw EUsageError("bad number for " + name + ": '" + value +
                      "' (expected seconds above 0, at most 3600)");
  }
  return seconds;
}

void RequireReadable(const std::string& what, const std::string& path) {
  // Reading a byte also refuses a folder, which opens but cannot be read.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // An empty file passes: fgetc gives EOF there, but without the error flag. Only a failed open or
  // a failed read goes on to the message.
  if (file != nullptr && (std::fgetc(file) != EOF || std::ferror(file) == 0)) {
    std::fclose(file);
    return;
  }
  // Kept before fclose, which may set errno itself.
  const int error = errno;
  if (file != nullptr) std::fclose(file);
  throw EUsageError("cannot read " + what + " '" + path + "': " + std::strerror(error));
}

// Built on the first call and kept until the program ends, so the row pointers FindOption returns
// stay valid. The order of the rows is their order in the help.
const std::vector<TOptionRow>& OptionTable() {
  static const std::vector<TOptionRow> table = {
      {"--format", "N", "template of format N, 1 to 4 (default 1; 4 is empty)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         // The range is what makes Format - 1 a valid index into the four templates.
         p.Format = static_cast<int>(ParseInteger(name, value, 1, 4));
       }},
      {"--template", "TEXT", "use TEXT as the template (wins over --format)",
       [](TParsed& p, const std::string&, const std::string& value) { p.Template = value; }},
      {"--json", "", "write one JSON object a line (input, the placeholders'\nfields, statusCode, date, error, errorCode, cached,\nfetched) instead of the template lines",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Json = true; }},
      {"--escape", "FORM",
       "write the fields as html (default), markdown or text",
       [](TParsed& p, const std::string& name, const std::string& value) {
         const std::optional<TFieldForm> form = FieldFormNamed(value);
         if (!form) throw EUsageError("bad form for " + name + ": '" + value + "' (expected html, markdown or text)");
         p.Options.Build.Output.Form = *form;
       }},
      {"--no-date", "", "append no date",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Build.Output.NotDate = true; }},
      {"--date-format", "TEXT", "date notation (default \"YYYY/MM/DD\")",
       [](TParsed& p, const std::string&, const std::string& value) {
         p.Options.Build.Output.DateFormat = value;
       }},
      {"--left", "TEXT", "text before the date (default \":[\")",
       [](TParsed& p, const std::string&, const std::string& value) { p.Options.Build.Output.LeftPar = value; }},
      {"--right", "TEXT", "text after the date (default \"]\")",
       [](TParsed& p, const std::string&, const std::string& value) { p.Options.Build.Output.RightPar = value; }},
      {"--jobs", "N", "fetch N pages at once, 1 to 256 (default 64; 1: one at a time)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         p.Options.Build.Jobs = static_cast<int>(ParseInteger(name, value, 1, MaxJobs));
       }},
      {"--per-host", "M", "of those, at most M to one host, 1 to 256 (default 8)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         p.Options.Build.PerHost = static_cast<int>(ParseInteger(name, value, 1, MaxJobs));
       }},
      {"--timeout", "SECONDS",
       "receive time-out (default 15); connecting may take\n2/3 of it and all requests of one address twice it",
       [](TParsed& p, const std::string& name, const std::string& value) {
         SetTimeouts(p.Options.Build.Transport, ParseSeconds(name, value));
       }},
      {"--ca-file", "FILE", "also trust the CA certificates (PEM) in FILE for https",
       [](TParsed& p, const std::string& name, const std::string& value) {
         RequireReadable("file for " + name, value);
         p.Options.Build.Transport.CaFile = value;
       }},
      {"--proxy", "URL",
       "fetch through the proxy at URL: http://, https://, socks4://, socks4a://, socks5:// or socks5h:// "
       "and a host, or a bare host:port for an http proxy (default: the proxy that http_proxy, https_proxy, "
       "all_proxy and no_proxy name)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         if (value.empty()) throw EUsageError("missing proxy address for " + name);
         if (!IsProxyAddress(value)) throw EUsageError("no proxy address for " + name + ": '" + value + "'");
         // --proxy and --no-proxy write the same field, so the later of the two on the command
         // line wins.
         p.Options.Build.Transport.Proxy = value;
       }},
      {"--no-proxy", "", "fetch directly, whatever the environment names",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Build.Transport.Proxy = ""; }},
      {"--links", "FILE",
       "take the addresses from the links (<a href>) of the HTML document FILE, "
       "such as a browser's bookmarks export or a saved page, in its place among the inputs",
       [](TParsed& p, const std::string& name, const std::string& value) {
         RequireReadable("file for " + name, value);
         // Notes the index the file is about to get, so this must come before the push. "a.txt
         // --links b.html c.txt" gives the files a.txt, b.html, c.txt and the index 1. As Files
         // only grows, the indices ascend, which the binary search of ClassifyInputs relies on.
         p.Options.LinkDocuments.push_back(p.Options.Files.size());
         p.Options.Files.push_back(value);
       }},
      {"--settings", "FILE",
       "templates, date options and format from the Tagloom settings file FILE "
       "(default: the Tagloom window's, if there is one); other options override it",
       [](TParsed& p, const std::string& name, const std::string& value) {
         // Checked here because ApplySettingsFile passes over a missing file in silence, which
         // suits the default file but not one the user named.
         RequireReadable("file for " + name, value);
         p.SettingsFile = value;
       }},
      {"--output", "FILE",
       "write the lines to FILE: to a new file beside it, which replaces FILE when the run has written "
       "every line (failed lines too); a run cut short leaves FILE as it was",
       [](TParsed& p, const std::string& name, const std::string& value) {
         if (value.empty()) throw EUsageError("missing file name for " + name);
         p.Options.OutputFile = value;
       }},
      {"--quiet", "", "draw no progress bar (the closing line of failures stays)",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Quiet = true; }},
      {"--strict", "", "an answer of 400 or above (404, 410, ...) counts as a failed line for the exit status",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Strict = true; }},
      {"--user-agent", "TEXT", "send TEXT as the User-Agent of every request",
       [](TParsed& p, const std::string& name, const std::string& value) {
         // A line break would start another header line.
         const bool control = std::any_of(value.begin(), value.end(), [](char c) {
           // Compared unsigned: where char is signed, the bytes of UTF-8 text are negative and
           // would count as control characters. A tab is refused too.
           return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
         });
         if (value.empty() || control) throw EUsageError("bad text for " + name + " (empty, or with a control character)");
         p.Options.Build.Transport.UserAgent = value;
       }},
      {"--cache", "FILE", "keep the page records in FILE (default: pages.sqlite beside the settings file, or in ~/.cache/Tagloom)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         if (value.empty()) throw EUsageError("missing file name for " + name);
         p.Options.CacheFile = value;
       }},
      {"--max-age", "AGE",
       "build a line from its record without a request while the record is younger than AGE: "
       "seconds, or a number with s, m, h or d (default 1d; 0: ask again for every line)",
       [](TParsed& p, const std::string&, const std::string& value) {
         const TMaxAge age = ParseMaxAge(value);
         if (!age.Ok()) throw EUsageError(DescribeMaxAgeError(age.Error, value));
         p.Options.Build.MaxAge = age.Value;
       }},
      {"--refresh", "", "ask again for every line, with the validators of its record",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Build.Refresh = true; }},
      {"--no-cache", "", "neither read nor write page records",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.NoCache = true; }},
      {"--help", "", "show this text",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Help = true; }},
      {"--version", "", "show the version",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Version = true; }},
  };
  return table;
}

// Compares whole names, so "--time" does not stand for --timeout. A null result means an unknown
// option, and the callers word the message.
const TOptionRow* FindOption(std::string_view name) {
  for (const TOptionRow& row : OptionTable()) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

}  // namespace

// Derives the three limits from one number: 15 seconds give 15000 ms to receive, 10000 ms to
// connect and 30000 ms for the deadline. At the 3600 seconds --timeout allows, the largest is
// 7200000 ms, well within an int.
void SetTimeouts(http::TTransportOptions& transport, double seconds) {
  // 0.0001 seconds would round to 0 ms; the floor makes it 1. The connect limit needs its own
  // floor, as 1 * 2 / 3 is 0 in integers.
  const int receiveMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
  transport.ReceiveTimeoutMs = receiveMs;
  transport.ConnectTimeoutMs = std::max(1, receiveMs * 2 / 3);
  transport.DeadlineMs = receiveMs * 2;
}

namespace {

const TOptionRow* FindShortOption(char letter) {
  for (const TShortName& shortName : ShortNames) {
    if (shortName.Letter == letter) return FindOption(shortName.Name);
  }
  return nullptr;
}

// "-qj4", "-j", "4": flags, then at most one option with a value, which
// takes the rest of the word or the next argument. Returns the index of the
// last argument used.
std::size_t ApplyShortOptions(const std::vector<std::string>& args, std::size_t i, TParsed& parsed) {
  // Bound before i moves on: ++i below steps to the value, while this stays the word being read.
  const std::string& arg = args[i];
  // Starts behind the dash. In "-qj 4" the q is applied as a flag, then j, the last letter, takes
  // the next argument, and the returned index is that of "4".
  for (std::size_t at = 1; at < arg.size(); ++at) {
    const TOptionRow* row = FindShortOption(arg[at]);
    if (row == nullptr) throw EUsageError("unknown option '-" + std::string(1, arg[at]) + "'");
    const std::string name = std::string(row->Name);
    if (row->ValueName.empty()) {
      row->Apply(parsed, name, "");
      continue;
    }
    // The rest is taken as it stands, without dropping an equals sign: "-j=4" passes "=4", which
    // ParseInteger refuses.
    if (at + 1 < arg.size()) {
      row->Apply(parsed, name, arg.substr(at + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is the value even when it begins with a dash: "-o -q" names the output
      // file "-q".
      row->Apply(parsed, name, args[++i]);
    } else {
      throw EUsageError("option '" + name + "' needs a value (" + std::string(row->ValueName) + ")");
    }
    // The value used up the rest of the word, so no letters are left to read.
    break;
  }
  return i;
}

// One pass over the arguments, each option making its change to `parsed`.
void ApplyArguments(const std::vector<std::string>& args, TParsed& parsed) {
  // Set by "--", after which every argument is an input, even one such as "-x".
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an input, not an option. An empty argument is caught here as well, so below
    // this test the argument has at least two characters and arg[1] can be read.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.Options.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // One dash: a word of letters. The returned index may be one further on, and the loop then
    // steps past the value.
    if (arg[1] != '-') {
      i = ApplyShortOptions(args, i, parsed);
      continue;
    }
    // The first equals sign divides name and value, so "--left=a=b" gives "a=b". Without one, find
    // returns npos and substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionRow* row = FindOption(name);
    if (row == nullptr) throw EUsageError("unknown option '" + name + "'");
    std::string value;
    if (row->ValueName.empty()) {
      // "--json=1" is refused rather than having its value dropped.
      if (equals != std::string::npos) throw EUsageError("option '" + name + "' takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw EUsageError("option '" + name + "' needs a value (" + std::string(row->ValueName) + ")");
    }
    // Applied in the order of the arguments, so of two settings of one field the later stays;
    // --links adds to the inputs instead.
    row->Apply(parsed, name, value);
  }
}

// The templates, date options and format a settings file holds, over the
// built-in ones; a missing file changes nothing.
void ApplySettingsFile(const std::string& fileName, TParsed& parsed) {
  if (fileName.empty()) return;
  info::TBuildSettings settings;
  // Filled with the current values first, so whatever ReadBuildSettings leaves alone is copied
  // back unchanged below.
  settings.Templates = parsed.Templates;
  settings.NotDate = parsed.Options.Build.Output.NotDate;
  settings.LeftPar = parsed.Options.Build.Output.LeftPar;
  settings.DateFormat = parsed.Options.Build.Output.DateFormat;
  settings.RightPar = parsed.Options.Build.Output.RightPar;
  settings.Format = parsed.Format;
  info::ReadBuildSettings(fileName, settings);
  parsed.Templates = settings.Templates;
  parsed.Options.Build.Output.NotDate = settings.NotDate;
  parsed.Options.Build.Output.LeftPar = settings.LeftPar;
  parsed.Options.Build.Output.DateFormat = settings.DateFormat;
  parsed.Options.Build.Output.RightPar = settings.RightPar;
  parsed.Format = settings.Format;
}

}  // namespace

// Raises EUsageError for the first bad argument, already in the first pass. --help and --version
// are only noted here, so a bad option beside them is still an error.
TCliOptions ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& defaultSettings) {
  // The settings file is the base the other options change, wherever
  // --settings stands, so a first pass finds it.
  TParsed first;
  ApplyArguments(args, first);
  // Started afresh: a second pass over `first` would list every input twice, since Files and
  // LinkDocuments are appended to.
  TParsed parsed;
  ApplySettingsFile(first.SettingsFile.value_or(defaultSettings), parsed);
  // Must follow the settings file. With a file that says format 2, "--format 3" ends as 3; in the
  // other order the file would undo the option.
  ApplyArguments(args, parsed);
  // Chosen after both sources are in, so --template wins wherever it stands, and --format picks
  // among the templates of the settings file.
  parsed.Options.Build.Template =
      parsed.Template ? *parsed.Template : parsed.Templates[static_cast<std::size_t>(parsed.Format - 1)];
  // One output line an address: a title written over several lines must not
  // make more.
  parsed.Options.Build.Output.OneLine = true;
  if (parsed.Options.Json) {
    // Copies Output, so it has to be made after OneLine and every other output option is set;
    // later changes would not reach it. Without --json no builder is set here, and main builds the
    // line from the template.
    parsed.Options.Build.LineBuilder = [output = parsed.Options.Build.Output](
                                           const TPageInfo& info, const TDateTime& now, const TLocaleInfo& locale) {
      return JsonLine(info, output, now, locale);
    };
  }
  return parsed.Options;
}

namespace {

// Two blanks at least between an option and its text, as help2man reads it.
constexpr std::size_t HelpColumn = 26;
constexpr std::size_t HelpWidth = 80;

// `text` filled into lines of at most `width` columns, the lines after the
// first indented by `indent`; a line break of the text counts as a blank.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
  // The first line gets no indent, because the caller has already filled the columns before it;
  // column still starts at indent to count them.
  std::string out;
  std::size_t column = indent;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; min turns the npos of that search into the end of the
    // text.
    const std::size_t stop = std::min(text.find_first_of(" \n", start), text.size());
    const std::string_view word = text.substr(start, stop - start);
    // At width 80 and column 75 a word of 4 fits, 75 + 1 + 4 being 80, and one of 5 goes to the
    // next line. A word too long for any line is put at the indent and runs over, since a line
    // without words is never broken.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = stop;
  }
  return out;
}

std::string OptionLeft(const TOptionRow& row) {
  std::string left = "  ";
  for (const TShortName& shortName : ShortNames) {
    if (shortName.Name == row.Name) left += std::string("-") + shortName.Letter + ", ";
  }
  // Still just the two leading blanks, so the option has no letter. Four more stand in for "-j, "
  // and keep the long names in one column.
  if (left.size() == 2) left += "    ";
  left += std::string(row.Name);
  if (!row.ValueName.empty()) left += " " + std::string(row.ValueName);
  return left;
}

}  // namespace

// Judges the text alone and looks nothing up. It strips scheme, one closing slash and user part,
// splits the rest into host and port and checks both. --proxy refuses what fails here; main
// reports such a value from the environment.
bool IsProxyAddress(std::string_view proxy) {
  static constexpr std::string_view Schemes[] = {"http://", "https://", "socks4://", "socks4a://", "socks5://",
                                                  "socks5h://"};
  std::string_view rest = proxy;
  bool schemed = false;
  // The order of the schemes is free: each ends in "://", so none is the beginning of another.
  for (const std::string_view scheme : Schemes) {
    if (StartsWithIgnoreCase(rest, scheme)) {
      rest.remove_prefix(scheme.size());
      schemed = true;
      break;
    }
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (const std::size_t at = rest.rfind('@'); schemed && at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host = rest;
  std::string_view port;
  bool hasPort = false;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    // Refuses a bracket left open and the empty "[]".
    if (close == std::string_view::npos || close == 1) return false;
    host = rest.substr(0, close + 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty() && after[0] != ':') return false;
    // "[::1]:1080" gives the host "[::1]" and the port "1080". A colon with nothing after it
    // counts as a port and is refused at the end.
    hasPort = !after.empty();
    if (hasPort) port = after.substr(1);
    // Looks at the characters between the brackets, not at how they are grouped; a zone such as
    // "%eth0" is refused.
    for (const char c : host.substr(1, host.size() - 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
  } else {
    // Splits at the first colon, so an IPv6 address needs brackets: "::1" leaves an empty host,
    // and "fe80::1" the port ":1", which is no number.
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty()) return false;
    for (const char c : host) {
      if (!IsAsciiLetter(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') {
        return false;
      }
    }
  }
  // libcurl reads a bare host as an http proxy on port 1080; the bare form
  // needs its port, so a mistyped address is no proxy.
  if (!hasPort) return schemed;
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  return !port.empty() && error == std::errc() && end == port.data() + port.size() && number > 0 && number <= 65535;
}

std::string UsageText() {
  std::string text =
      "Usage: tagloom-cli [OPTIONS] [FILE|URL...]\n"
      "Reads web addresses, one a line, from the FILEs, takes each http or https URL\n"
      "given (when no file has that name), reads standard input when neither is\n"
      "given or for \"-\", fetches every page and writes one HTML link tag a line,\n"
      "in input order.\n"
      "Placeholders:";
  std::size_t column = 13;  // "Placeholders:"
  for (const TPlaceholderRow& row : Placeholders) {
    // Breaks at 79, not 80, to leave a column for the full stop after the last name. A name that
    // starts a line gets no blank before it.
    if (column + 1 + row.Name.size() > 79) {
      text += "\n";
      column = 0;
    } else {
      text += " ";
      ++column;
    }
    text += row.Name;
    column += row.Name.size();
  }
  text += ".\nA page that cannot be fetched still gives its line; a line break inside a\n"
          "field becomes a blank.\n\n"
          "Options:\n";
  for (const TOptionRow& row : OptionTable()) {
    std::string left = OptionLeft(row);
    // "      --date-format TEXT" is 24 characters and just fits, padded to 26. A longer left side
    // keeps its own line, and the text starts at the same column on the next.
    if (left.size() + 2 <= HelpColumn) left.resize(HelpColumn, ' ');
    else left += "\n" + std::string(HelpColumn, ' ');
    text += left + Wrap(row.Help, HelpColumn, HelpWidth) + "\n";
  }
  // These numbers repeat the Exit constants of cli_main.cpp and have to change with them.
  text += "\nExit status: 0 every line was fetched (an answer of 404 is no failure, unless\n"
          "--strict), 1 at least one line failed (the output is still complete) or the\n"
          "run could not go on, 2 bad command line or unreadable file (nothing is written\n"
          "then), 3 the output could not be written. A closed pipe ends it by SIGPIPE.\n";
  return text;
}

}  // namespace tagloom
