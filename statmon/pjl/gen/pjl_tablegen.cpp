// pjl_tablegen: turns pjl_grammar.txt (vocabulary, lexer rules, grammar
// lists) into the C++ tables of the PJL reply parser.
//
//   pjl_tablegen SOURCE OUT_HEADER OUT_SOURCE
//
// The source is checked strictly, because a slip in it would not fail to
// compile: it would silently make the parser drop printer replies. The first
// problem found is reported as "SOURCE:LINE: error: ..." and the program
// exits with status 1 without writing anything.
//
// A host tool: standard C++ only, built and run on the build machine even
// when the package itself is cross-compiled.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Limits the parser imposes on the tables.
constexpr int kStateCount = 11;  // lexer states 0 to 10
constexpr int kMaxLexerAction = 4;
constexpr int kMaxModifier = 6;
constexpr size_t kMaxWordLength = 127;     // the parser's word buffer holds 127 characters
constexpr size_t kMaxVocabulary = 0xFFFF;  // numbers 0 to 0xFFFE; 0xFFFF ends a list
constexpr long kMaxLists = 0xFFFF;

struct Failure {
  int line;
  std::string message;
};

struct Rule {
  int state, action, low, high;
};

struct Node {
  int keyword, action, modifier, state;
  int child;  // -1 for a leaf
};

struct List {
  int line = 0;  // where "list N" stands; 0 while undefined
  std::vector<Node> nodes;
  int then = -1;  // the list whose nodes follow these, or -1
  int then_line = 0;
};

struct Grammar {
  std::vector<std::string> words;
  std::vector<std::string> identifiers;
  std::vector<Rule> rules;
  int list_count = -1;
  int root = -1;
  std::vector<List> lists;
};

[[noreturn]] void Fail(int line, const std::string& message) { throw Failure{line, message}; }

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Fields(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// Case is folded the way the parser compares words: the 26 Latin letters only.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A decimal number from min to max, and nothing else.
std::optional<long> Number(const std::string& text, long min, long max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

long NumberField(int line, const std::string& text, long min, long max, const char* what) {
  const std::optional<long> value = Number(text, min, max);
  if (!value) {
    Fail(line, std::string(what) + " \"" + text + "\" is not a number from " + std::to_string(min) +
                   " to " + std::to_string(max));
  }
  return *value;
}

// A byte: a decimal number or a printable character in single quotes.
int ByteField(int line, const std::string& text) {
  if (text.size() == 3 && text[0] == '\'' && text[2] == '\'' && text[1] > ' ' && text[1] < 127) {
    return static_cast<unsigned char>(text[1]);
  }
  return static_cast<int>(NumberField(line, text, 0, 255, "byte"));
}

// The C++ name of a keyword: "kw" and the text with every character that
// cannot stand in a name replaced by '_' ("INTRAY4 LCC" -> kwINTRAY4_LCC).
// The prefix keeps names like TRUE, IN and OUT clear of the Windows macros.
std::string Identifier(const std::string& text) {
  std::string name = "kw";
  for (char c : Folded(text)) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

class Reader {
 public:
  Grammar Read(std::istream& in) {
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string text = Trim(raw);
      if (text.empty() || text[0] == '#') continue;
      const size_t space = text.find_first_of(" \t");
      const std::string directive = text.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));
      if (directive == "word") {
        Word(line, rest);
      } else if (directive == "rule") {
        AddRule(line, rest);
      } else if (directive == "lists") {
        Lists(line, rest);
      } else if (directive == "root") {
        Root(line, rest);
      } else if (directive == "list") {
        StartList(line, rest);
      } else if (directive == "node") {
        AddNode(line, rest);
      } else if (directive == "then") {
        Then(line, rest);
      } else {
        Fail(line, "unknown directive \"" + directive + "\"");
      }
    }
    Finish(line);
    return grammar_;
  }

 private:
  void Word(int line, const std::string& text) {
    if (text.empty()) Fail(line, "empty keyword");
    for (char c : text) {
      if (c < ' ' || c > '~')
        Fail(line, "keyword \"" + text + "\" holds a control or non-ASCII byte");
    }
    if (text.size() > kMaxWordLength) {
      Fail(line, "keyword \"" + text + "\" is longer than " + std::to_string(kMaxWordLength) +
                     " characters and could never match");
    }
    if (grammar_.words.size() >= kMaxVocabulary) Fail(line, "too many keywords");
    const auto [it, added] = keyword_by_text_.emplace(Folded(text), int(grammar_.words.size()));
    if (!added) {
      Fail(line, "duplicate keyword \"" + text + "\" (first at line " +
                     std::to_string(word_lines_[it->second]) + ")");
    }
    const std::string name = Identifier(text);
    const auto [named, fresh] = keyword_by_name_.emplace(name, int(grammar_.words.size()));
    if (!fresh) {
      Fail(line, "keyword \"" + text + "\" gets the same C++ name " + name + " as \"" +
                     grammar_.words[named->second] + "\"");
    }
    grammar_.words.push_back(text);
    grammar_.identifiers.push_back(name);
    word_lines_.push_back(line);
  }

  void AddRule(int line, const std::string& text) {
    const std::vector<std::string> f = Fields(text);
    if (f.size() != 3 && f.size() != 4) Fail(line, "a rule is: rule STATE ACTION LOW [HIGH]");
    Rule rule;
    rule.state = int(NumberField(line, f[0], 0, kStateCount - 1, "lexer state"));
    rule.action = int(NumberField(line, f[1], 0, kMaxLexerAction, "lexer action"));
    rule.low = ByteField(line, f[2]);
    rule.high = f.size() == 4 ? ByteField(line, f[3]) : rule.low;
    if (rule.low > rule.high) Fail(line, "byte range runs backwards");
    // The parser finds a state's rules through one index entry, so they
    // must be consecutive.
    if (!grammar_.rules.empty() && grammar_.rules.back().state != rule.state &&
        state_first_line_.count(rule.state)) {
      Fail(line, "rules of state " + std::to_string(rule.state) +
                     " are not together (the first is at line " +
                     std::to_string(state_first_line_[rule.state]) + ")");
    }
    state_first_line_.emplace(rule.state, line);
    grammar_.rules.push_back(rule);
  }

  void Lists(int line, const std::string& text) {
    if (grammar_.list_count >= 0) Fail(line, "\"lists\" given twice");
    grammar_.list_count = int(NumberField(line, text, 1, kMaxLists, "list count"));
    grammar_.lists.resize(size_t(grammar_.list_count));
  }

  int ListNumber(int line, const std::string& text, const char* what) {
    if (grammar_.list_count < 0) Fail(line, "\"lists\" must come before any list number");
    return int(NumberField(line, text, 0, grammar_.list_count - 1, what));
  }

  void Root(int line, const std::string& text) {
    if (grammar_.root >= 0) Fail(line, "\"root\" given twice");
    grammar_.root = ListNumber(line, text, "root list");
  }

  void StartList(int line, const std::string& text) {
    const int number = ListNumber(line, text, "list number");
    List& list = grammar_.lists[size_t(number)];
    if (list.line != 0) {
      Fail(line, "list " + std::to_string(number) + " defined twice (first at line " +
                     std::to_string(list.line) + ")");
    }
    list.line = line;
    current_ = number;
  }

  List& OpenList(int line, const char* what) {
    if (current_ < 0) Fail(line, std::string(what) + " outside a list");
    List& list = grammar_.lists[size_t(current_)];
    if (list.then >= 0) Fail(line, std::string(what) + " after \"then\", which ends its list");
    return list;
  }

  // node KEYWORD ACTION[.MODIFIER] STATE [-> CHILD]; KEYWORD may hold blanks.
  void AddNode(int line, const std::string& text) {
    List& list = OpenList(line, "node");
    std::string body = text;
    Node node{};
    node.child = -1;
    const size_t arrow = text.find("->");
    if (arrow != std::string::npos) {
      node.child = ListNumber(line, Trim(text.substr(arrow + 2)), "child list");
      body = text.substr(0, arrow);
    }
    const std::vector<std::string> f = Fields(body);
    if (f.size() < 3) Fail(line, "a node is: node KEYWORD ACTION[.MODIFIER] STATE [-> CHILD]");
    std::string keyword = f[0];
    for (size_t i = 1; i + 2 < f.size(); ++i) keyword += " " + f[i];
    const std::string& action = f[f.size() - 2];
    node.state = int(NumberField(line, f.back(), 0, kStateCount - 1, "lexer state"));

    const size_t dot = action.find('.');
    node.action = int(NumberField(line, action.substr(0, dot), 0, 6, "node action"));
    if (node.action == 4 || node.action == 5) {
      Fail(line, "node action " + std::to_string(node.action) + " is not one of 0, 1, 2, 3, 6");
    }
    node.modifier =
        dot == std::string::npos
            ? 0
            : int(NumberField(line, action.substr(dot + 1), 0, kMaxModifier, "modifier"));

    const auto found = keyword_by_text_.find(Folded(keyword));
    if (found == keyword_by_text_.end()) Fail(line, "unknown keyword \"" + keyword + "\"");
    node.keyword = found->second;
    list.nodes.push_back(node);
  }

  void Then(int line, const std::string& text) {
    List& list = OpenList(line, "then");
    const int number = ListNumber(line, text, "list number");
    if (number == current_) Fail(line, "list " + std::to_string(number) + " continues with itself");
    list.then = number;
    list.then_line = line;
  }

  void Finish(int last_line) {
    if (grammar_.list_count < 0) Fail(last_line, "no \"lists\" line");
    if (grammar_.root < 0) Fail(last_line, "no \"root\" line");
    if (grammar_.words.empty()) Fail(last_line, "no keywords");
    for (int state = 0; state < kStateCount; ++state) {
      if (!state_first_line_.count(state)) {
        Fail(last_line, "lexer state " + std::to_string(state) + " has no rules");
      }
    }
    for (int number = 0; number < grammar_.list_count; ++number) {
      if (grammar_.lists[size_t(number)].line == 0) {
        Fail(last_line, "list " + std::to_string(number) + " is missing");
      }
    }
    // Continuations copy nodes; only one level, so the copied list must be
    // complete in itself.
    for (List& list : grammar_.lists) {
      if (list.then < 0) continue;
      const List& tail = grammar_.lists[size_t(list.then)];
      if (tail.then >= 0) {
        Fail(list.then_line, "list " + std::to_string(list.then) + " continues with another list " +
                                 "itself; chain at most one level");
      }
      list.nodes.insert(list.nodes.end(), tail.nodes.begin(), tail.nodes.end());
    }
    for (int number = 0; number < grammar_.list_count; ++number) {
      const List& list = grammar_.lists[size_t(number)];
      if (list.nodes.empty()) Fail(list.line, "list " + std::to_string(number) + " is empty");
    }
  }

  Grammar grammar_;
  std::map<std::string, int> keyword_by_text_;  // folded text -> number
  std::map<std::string, int> keyword_by_name_;
  std::vector<int> word_lines_;
  std::map<int, int> state_first_line_;
  int current_ = -1;
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string HeaderText(const Grammar& g, const std::string& source_name) {
  std::ostringstream out;
  out << "// Generated by pjl_tablegen from " << source_name << ". Do not edit.\n"
      << "#pragma once\n\n#include <cstdint>\n\n#include \"pjl_grammar.h\"\n\n"
      << "namespace pjl {\n\n"
      << "// Keyword numbers: a keyword's position in the vocabulary.\n"
      << "enum Keyword : uint16_t {\n";
  for (size_t i = 0; i < g.words.size(); ++i) {
    out << "  " << g.identifiers[i] << " = " << i << ",  // " << g.words[i] << "\n";
  }
  size_t node_count = 0;
  for (const List& list : g.lists) node_count += list.nodes.size() + 1;
  out << "};\n\n"
      << "inline constexpr uint32_t kVocabularySize = " << g.words.size() << ";\n"
      << "extern const char* const kVocabulary[kVocabularySize];\n\n"
      << "inline constexpr uint32_t kLexerRuleCount = " << g.rules.size() << ";\n"
      << "extern const LexerRule kLexerRules[kLexerRuleCount];\n"
      << "extern const LexerStateRules kLexerStates[kLexerStateCount];\n\n"
      << "inline constexpr uint32_t kGrammarListCount = " << g.list_count << ";\n"
      << "inline constexpr uint32_t kGrammarRootList = " << g.root << ";\n"
      << "// Every list, each followed by its end node.\n"
      << "inline constexpr uint32_t kGrammarNodeCount = " << node_count << ";\n"
      << "extern const GrammarNode kGrammarNodes[kGrammarNodeCount];\n"
      << "extern const GrammarNode* const kGrammarLists[kGrammarListCount];\n\n"
      << "}  // namespace pjl\n";
  return out.str();
}

std::string SourceText(const Grammar& g, const std::string& source_name,
                       const std::string& header_name) {
  std::ostringstream out;
  out << "// Generated by pjl_tablegen from " << source_name << ". Do not edit.\n"
      << "#include \"" << header_name << "\"\n\n"
      << "namespace pjl {\n\n"
      << "const char* const kVocabulary[kVocabularySize] = {\n";
  for (const std::string& word : g.words) out << "    " << Quoted(word) << ",\n";
  out << "};\n\n"
      << "const LexerRule kLexerRules[kLexerRuleCount] = {\n";
  std::vector<int> first(kStateCount, 0), count(kStateCount, 0);
  for (size_t i = 0; i < g.rules.size(); ++i) {
    const Rule& r = g.rules[i];
    if (count[size_t(r.state)]++ == 0) first[size_t(r.state)] = int(i);
    out << "    {" << r.state << ", " << r.action << ", " << r.low << ", " << r.high << "},\n";
  }
  out << "};\n\n"
      << "const LexerStateRules kLexerStates[kLexerStateCount] = {\n";
  for (int state = 0; state < kStateCount; ++state) {
    out << "    {" << first[size_t(state)] << ", " << count[size_t(state)] << "},  // state "
        << state << "\n";
  }
  out << "};\n\n";

  std::vector<size_t> offset(g.lists.size());
  size_t next = 0;
  for (size_t i = 0; i < g.lists.size(); ++i) {
    offset[i] = next;
    next += g.lists[i].nodes.size() + 1;
  }
  out << "const GrammarNode kGrammarNodes[kGrammarNodeCount] = {\n";
  for (size_t i = 0; i < g.lists.size(); ++i) {
    out << "    // list " << i << " (offset " << offset[i] << ")\n";
    for (const Node& n : g.lists[i].nodes) {
      out << "    {" << g.identifiers[size_t(n.keyword)] << ", " << n.action << ", " << n.modifier
          << ", " << n.state << ", ";
      if (n.child < 0) {
        out << "nullptr},\n";
      } else {
        out << "kGrammarNodes + " << offset[size_t(n.child)] << "},  // list " << n.child << "\n";
      }
    }
    out << "    {kNoKeyword, 0, 0, 0, nullptr},\n";
  }
  out << "};\n\n"
      << "const GrammarNode* const kGrammarLists[kGrammarListCount] = {\n";
  for (size_t i = 0; i < g.lists.size(); ++i) {
    out << "    kGrammarNodes + " << offset[i] << ",  // list " << i << "\n";
  }
  out << "};\n\n}  // namespace pjl\n";
  return out.str();
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << path << ": error: cannot write\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: pjl_tablegen SOURCE OUT_HEADER OUT_SOURCE\n";
    return 2;
  }
  const std::string source = argv[1];
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << source << ": error: cannot open\n";
    return 1;
  }
  Grammar grammar;
  try {
    grammar = Reader().Read(in);
  } catch (const Failure& failure) {
    std::cerr << source << ":" << failure.line << ": error: " << failure.message << "\n";
    return 1;
  }
  const std::string source_name = BaseName(source);
  const std::string header_name = BaseName(argv[2]);
  if (!WriteFile(argv[2], HeaderText(grammar, source_name)) ||
      !WriteFile(argv[3], SourceText(grammar, source_name, header_name))) {
    return 1;
  }
  return 0;
}
