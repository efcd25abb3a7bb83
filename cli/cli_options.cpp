#include "cli/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/json_line.h"
#include "settings/build_settings.h"

namespace tagloom {

namespace {

constexpr int MaxJobs = 256;
constexpr double MaxTimeoutSeconds = 3600;

// The options as read, before the template is chosen from them.
struct TParsed {
  TCliOptions Options;
  int Format = 1;
  std::optional<std::string> Template;
  std::array<std::string, 4> Templates = DefaultTemplates;
  std::optional<std::string> SettingsFile;  // --settings
  bool Json = false;
};

struct TOptionRow {
  std::string_view Name;
  std::string_view ValueName;  // empty: the option takes no value
  std::string_view Help;
  std::function<void(TParsed&, const std::string& name, const std::string& value)> Apply;
};

long ParseInteger(const std::string& name, const std::string& value, long low, long high) {
  long number = 0;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, number);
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
  if (file != nullptr && (std::fgetc(file) != EOF || std::ferror(file) == 0)) {
    std::fclose(file);
    return;
  }
  const int error = errno;
  if (file != nullptr) std::fclose(file);
  throw EUsageError("cannot read " + what + " '" + path + "': " + std::strerror(error));
}

const std::vector<TOptionRow>& OptionTable() {
  static const std::vector<TOptionRow> table = {
      {"--format", "N", "template of format N, 1 to 4 (default 1; 4 is empty)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         p.Format = static_cast<int>(ParseInteger(name, value, 1, 4));
       }},
      {"--template", "TEXT", "use TEXT as the template (wins over --format)",
       [](TParsed& p, const std::string&, const std::string& value) { p.Template = value; }},
      {"--json", "", "write one JSON object a line (url, host, page, status,\nstatusCode, contentType, charset, title, description,\nimage, siteName, date, error) instead of the template",
       [](TParsed& p, const std::string&, const std::string&) { p.Json = true; }},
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
       "fetch through the proxy at URL (http:// or https://; default: the\nproxy that http_proxy, https_proxy, all_proxy and no_proxy name)",
       [](TParsed& p, const std::string& name, const std::string& value) {
         if (value.empty()) throw EUsageError("missing proxy address for " + name);
         p.Options.Build.Transport.Proxy = value;
       }},
      {"--no-proxy", "", "fetch directly, whatever the environment names",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Build.Transport.Proxy = ""; }},
      {"--settings", "FILE",
       "templates, date options and format from the Tagloom settings file FILE "
       "(default: the Tagloom window's, if there is one); other options override it",
       [](TParsed& p, const std::string& name, const std::string& value) {
         RequireReadable("file for " + name, value);
         p.SettingsFile = value;
       }},
      {"--help", "", "show this text",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Help = true; }},
      {"--version", "", "show the version",
       [](TParsed& p, const std::string&, const std::string&) { p.Options.Version = true; }},
  };
  return table;
}

const TOptionRow* FindOption(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const TOptionRow& row : OptionTable()) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

}  // namespace

void SetTimeouts(http::TTransportOptions& transport, double seconds) {
  const int receiveMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
  transport.ReceiveTimeoutMs = receiveMs;
  transport.ConnectTimeoutMs = std::max(1, receiveMs * 2 / 3);
  transport.DeadlineMs = receiveMs * 2;
}

namespace {

// One pass over the arguments, each option making its change to `parsed`.
void ApplyArguments(const std::vector<std::string>& args, TParsed& parsed) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      parsed.Options.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionRow* row = FindOption(name);
    if (row == nullptr) throw EUsageError("unknown option '" + name + "'");
    std::string value;
    if (row->ValueName.empty()) {
      if (equals != std::string::npos) throw EUsageError("option '" + name + "' takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw EUsageError("option '" + name + "' needs a value (" + std::string(row->ValueName) + ")");
    }
    row->Apply(parsed, name, value);
  }
}

// The templates, date options and format a settings file holds, over the
// built-in ones; a missing file changes nothing.
void ApplySettingsFile(const std::string& fileName, TParsed& parsed) {
  if (fileName.empty()) return;
  info::TBuildSettings settings;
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

TCliOptions ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& defaultSettings) {
  // The settings file is the base the other options change, wherever
  // --settings stands, so a first pass finds it.
  TParsed first;
  ApplyArguments(args, first);
  TParsed parsed;
  ApplySettingsFile(first.SettingsFile.value_or(defaultSettings), parsed);
  ApplyArguments(args, parsed);
  parsed.Options.Build.Template =
      parsed.Template ? *parsed.Template : parsed.Templates[static_cast<std::size_t>(parsed.Format - 1)];
  // One output line an address: a title written over several lines must not
  // make more.
  parsed.Options.Build.Output.OneLine = true;
  if (parsed.Json) {
    parsed.Options.Build.LineBuilder = [output = parsed.Options.Build.Output](
                                           const TPageInfo& info, const TDateTime& now, const TLocaleInfo& locale) {
      return JsonLine(info, output, now, locale);
    };
  }
  return parsed.Options;
}

std::string UsageText() {
  std::string text =
      "Usage: tagloom-cli [OPTIONS] [FILE...]\n"
      "Reads web addresses, one a line, from the FILEs or standard input (\"-\"),\n"
      "fetches every page and writes one HTML link tag a line, in input order.\n"
      "Placeholders: #URL# #HOST# #PAGE# #STATUS# #CONTENTTYPE# #CHARSET# #TITLE#\n"
      "#DESCRIPTION# #IMAGE# #SITENAME#. A page that cannot be fetched still gives\n"
      "its line; a line break inside a field becomes a blank.\n\n"
      "Options:\n";
  for (const TOptionRow& row : OptionTable()) {
    std::string left = "  " + std::string(row.Name);
    if (!row.ValueName.empty()) left += " " + std::string(row.ValueName);
    if (left.size() < 24) left.resize(24, ' ');
    else left += "\n" + std::string(24, ' ');
    std::string help(row.Help);
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 25) {
      help.insert(at + 1, 24, ' ');
    }
    text += left + help + "\n";
  }
  text += "\nExit status: 0 done, 1 output could not be written or the run could not go\n"
          "on, 2 bad command line or unreadable file (nothing is written then).\n";
  return text;
}

}  // namespace tagloom
