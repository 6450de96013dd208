#include "options.h"

namespace uninstall {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits where `is_separator` says, outside double quotes, and removes the
// quotes.
std::vector<std::string> Split(std::string_view text, bool (*is_separator)(char)) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && is_separator(c)) {
      if (any) parts.push_back(part);
      part.clear();
      any = false;
    } else {
      part += c;
      any = true;
    }
  }
  if (any) parts.push_back(part);
  return parts;
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Whether `prefix` begins the driver name and ends where one of its
// characters ends: a prefix that stops after the first byte of a double-byte
// character does not name the drivers that continue it.
bool IsDriverPrefix(std::string_view driver, std::string_view prefix) {
  if (prefix.empty() || !StartsWithNoCase(driver, prefix)) return false;
  size_t at = 0;
  while (at < prefix.size()) at += IsLeadByte(static_cast<unsigned char>(prefix[at])) ? 2 : 1;
  return at == prefix.size();
}

}  // namespace

Options ParseOptions(std::string_view command_line) {
  Options options;
  // Words are split at blanks outside quotes; the quotes stay in the word
  // until its values are split, so a quoted value may hold a comma.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);

  for (const std::string& w : words) {
    if (EqualNoCase(w, "RestartSpooler")) {
      options.restart_spooler = true;
      continue;
    }
    if (w[0] != '/' && w[0] != '-') continue;
    const size_t colon = w.find(':');
    const std::string_view name = std::string_view(w).substr(1, colon == std::string::npos
                                                                     ? std::string::npos
                                                                     : colon - 1);
    std::vector<std::string> values;
    if (colon != std::string::npos) {
      values = Split(std::string_view(w).substr(colon + 1), [](char c) { return c == ','; });
    }
    if (EqualNoCase(name, "PRN")) {
      options.has_prn = true;
      options.prn.insert(options.prn.end(), values.begin(), values.end());
    } else if (EqualNoCase(name, "MFG")) {
      options.has_mfg = true;
      options.mfg.insert(options.mfg.end(), values.begin(), values.end());
    } else if (EqualNoCase(name, "UNVEIL")) {
      options.unveil = true;
    } else if (EqualNoCase(name, "NOPICK")) {
      options.nopick = true;
    }
  }
  return options;
}

void ApplyOptions(const Options& options, std::vector<Printer>* printers) {
  for (Printer& p : *printers) {
    p.alias = !p.package && !p.alias_target.empty();
    if (options.has_prn || options.has_mfg) {
      bool match = false;
      // An empty name or prefix would match printers whose driver could not
      // be read, or every printer.
      for (const std::string& name : options.prn) {
        match = match || (!name.empty() && EqualNoCase(p.driver, name));
      }
      for (const std::string& prefix : options.mfg) match = match || IsDriverPrefix(p.driver, prefix);
      if (match) {
        p.selected = true;
      } else {
        p.excluded = true;
      }
    }
    if (options.unveil) {
      if (p.alias_target.empty()) {
        p.excluded = true;
      } else if (!p.excluded) {
        p.selected = true;
      }
    }
    if (p.excluded) p.selected = false;
  }
}

}  // namespace uninstall
