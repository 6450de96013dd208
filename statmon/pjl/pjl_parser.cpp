#include "pjl_parser.h"

#include <climits>
#include <cstring>

namespace pjl {

// "PJLP" in memory order.
constexpr uint32_t kSignature = 0x504C4A50;

// Digit runs saturate here: 2^31 still negates to INT32_MIN, and a positive
// number is then clamped to INT32_MAX.
constexpr uint32_t kMagnitudeLimit = 0x80000000u;

struct Parser {
  uint32_t signature;
  uint32_t state;  // lexer state, 0 to 10

  // The word being read: at most kMaxWordLength bytes, always NUL-terminated.
  char word[kWordBufferSize];
  uint32_t word_length;
  bool word_cut;       // bytes were dropped because the buffer was full
  uint32_t magnitude;  // the value of the word's digits, saturated at kMagnitudeLimit

  const GrammarNode* root;
  const GrammarNode* current_list;  // where the next word is looked up, or null
  // Modifiers 1 and 2 and modifiers 3 and 4 pass these between nodes; they
  // outlive the line.
  const GrammarNode* remembered;
  uint16_t list_variable;

  // capacity + 1 slots. The slot at `count` is the token being built; the
  // extra slot lets it exist when the line is full, so a full line can still
  // be given variables without anything landing past the array.
  Token* tokens;
  uint32_t capacity;
  uint32_t count;

  uint8_t previous;  // the last character fed, 0 after a refusal

  const char* const* vocabulary;
  uint32_t vocabulary_size;
  const char** owned_vocabulary;  // what InstallVocabulary allocated, or null

  ParserCallbacks callbacks;
  void* user_data;
};

namespace {

bool IsParser(const Parser* parser) { return parser != nullptr && parser->signature == kSignature; }

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares a word with a vocabulary text, ignoring the case of Latin letters.
bool SameWord(const char* word, uint32_t length, const char* text) {
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] == '\0' || FoldCase(word[i]) != FoldCase(text[i])) return false;
  }
  return text[length] == '\0';
}

void ClearWord(Parser* p) {
  p->word_length = 0;
  p->word[0] = '\0';
  p->word_cut = false;
  p->magnitude = 0;
}

// Keeps the first kMaxWordLength bytes of a word and drops the rest. Digits
// also go into the running magnitude, so a number keeps its (saturated) value
// however long its digit run is.
void AppendChar(Parser* p, uint8_t c) {
  if (c >= '0' && c <= '9') {
    const uint32_t digit = c - '0';
    p->magnitude =
        p->magnitude > (kMagnitudeLimit - digit) / 10 ? kMagnitudeLimit : p->magnitude * 10 + digit;
  }
  if (p->word_length >= kMaxWordLength) {
    p->word_cut = true;
    return;
  }
  p->word[p->word_length++] = static_cast<char>(c);
  p->word[p->word_length] = '\0';
}

Token& Building(Parser* p) { return p->tokens[p->count]; }

// Turns the slot being built into a token, unless the line is full.
bool AddToken(Parser* p, uint64_t value, uint16_t kind) {
  if (p->count >= p->capacity) return false;
  Token& token = Building(p);
  token.value = value;
  token.kind = kind;
  ++p->count;
  return true;
}

void NumberEvent(Parser* p) {
  constexpr uint32_t kLargest = INT32_MAX;
  const int64_t value =
      p->word[0] == '-' ? -static_cast<int64_t>(p->magnitude)
                        : static_cast<int64_t>(p->magnitude > kLargest ? kLargest : p->magnitude);
  AddToken(p, static_cast<uint64_t>(value), kNumberToken);
  p->state = kBeforeWord;
}

// A copy of the word becomes a string token. When the line is full or the
// copy cannot be allocated the string is left out.
void StringEvent(Parser* p) {
  p->state = kBeforeWord;
  if (p->count >= p->capacity) return;
  auto* copy = static_cast<char*>(p->callbacks.allocate(p->user_data, size_t(p->word_length) + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, p->word, size_t(p->word_length) + 1);
  AddToken(p, reinterpret_cast<uintptr_t>(copy), kStringToken);
}

// Modifiers of variable names and keyword values. Returns the node the
// parser goes on from: the matched node, or the remembered one.
const GrammarNode* ApplyModifier(Parser* p, const GrammarNode* node) {
  switch (node->modifier) {
    case kRememberNode:
      p->remembered = node;
      break;
    case kResumeRemembered:
      if (p->remembered != nullptr) return p->remembered;
      break;
    case kSetListVariable:
      p->list_variable = node->keyword;
      break;
    case kUseListVariable:
      Building(p).variable = p->list_variable;
      break;
    case kCopyVariableToNext:
      if (p->count < p->capacity) p->tokens[p->count + 1].variable = Building(p).variable;
      break;
    default:
      break;
  }
  return node;
}

void NodeEvent(Parser* p, const GrammarNode* node) {
  switch (node->action) {
    case kCommandWord:
      Building(p).variable = node->keyword;
      if (AddToken(p, node->keyword, kCommandToken)) Building(p).variable = node->keyword;
      break;
    case kVariableName:
      Building(p).variable = node->keyword;
      break;
    case kKeywordValue:
      AddToken(p, node->keyword, kKeywordToken);
      break;
    default:
      break;
  }
}

const GrammarNode* FindWord(const Parser* p, const GrammarNode* list) {
  for (const GrammarNode* node = list; node->keyword != kNoKeyword; ++node) {
    if (node->keyword < p->vocabulary_size &&
        SameWord(p->word, p->word_length, p->vocabulary[node->keyword])) {
      return node;
    }
  }
  return nullptr;
}

void CompleteWord(Parser* p) {
  // After a leaf the line has nothing more to say: later words are dropped.
  if (p->current_list == nullptr) return;
  // A cut word is some longer word that only looks like a keyword.
  const GrammarNode* node = p->word_cut ? nullptr : FindWord(p, p->current_list);
  if (node == nullptr) {
    p->current_list = nullptr;
    p->state = kSkipLine;
    return;
  }
  const GrammarNode* next = node;
  if (node->action == kVariableName || node->action == kKeywordValue) {
    next = ApplyModifier(p, node);
  }
  NodeEvent(p, node);
  p->state = next->next_state;
  p->current_list = next->children;
}

void EndToken(Parser* p) {
  switch (p->state) {
    case kLineStart:
      ClearWord(p);
      p->current_list = p->root;
      p->state = kBeforeWord;
      break;
    case kWord:
      CompleteWord(p);
      ClearWord(p);
      break;
    case kValueWord:
      ClearWord(p);
      p->state = kBeforeValueWord;
      break;
    case kNumber:
      p->state = kBeforeValueWord;
      if (p->word_length != 0) NumberEvent(p);
      ClearWord(p);
      break;
    case kQuotedString:
    case kRestOfLine:
      StringEvent(p);
      ClearWord(p);
      break;
    default:
      // Before something: the character appended by an "append and end"
      // rule stays as the first of the word.
      ++p->state;
      break;
  }
}

// Tries the rules of the current state in order; a character no rule takes
// changes nothing.
void Lex(Parser* p, uint8_t c) {
  const LexerStateRules& rules = kLexerStates[p->state];
  for (uint32_t i = rules.first; i < uint32_t(rules.first) + rules.count; ++i) {
    const LexerRule& rule = kLexerRules[i];
    if (c < rule.low || c > rule.high) continue;
    switch (rule.action) {
      case kTryNextRule:
        continue;
      case kAppend:
        AppendChar(p, c);
        return;
      case kToSkipLine:
        p->state = kSkipLine;
        return;
      case kAppendAndEnd:
        AppendChar(p, c);
        EndToken(p);
        return;
      case kEndToken:
        EndToken(p);
        return;
      default:
        return;
    }
  }
}

void ReleaseStrings(Parser* p) {
  for (uint32_t i = 0; i < p->count; ++i) {
    Token& token = p->tokens[i];
    if (token.kind == kStringToken && token.value != 0) {
      void* text = reinterpret_cast<void*>(static_cast<uintptr_t>(token.value));
      p->callbacks.release(p->user_data, text);
      token.value = 0;
    }
  }
}

// Hands the line over and starts the next one. Every line is handed over,
// also one whose reading an unknown word ended (state 0). The lexer alone
// would not do that consistently: an unknown word in the middle of a line
// sends it to state 0, whose end-of-token step at the line end moves on to
// state 1, but an unknown word that is the line's last word is completed by
// the line end itself and leaves the line in state 0. Whether the tokens read
// before an unknown word reach the line handler must not depend on whether
// anything follows that word before the form feed, so the state is not
// consulted here: the tokens gathered so far always go out.
void EndLine(Parser* p) {
  if (p->callbacks.line_handler != nullptr) {
    p->callbacks.line_handler(p->user_data, kLineCommand, p->tokens, p->count);
  }
  ReleaseStrings(p);
  // Variables are written to the slot being built and, by modifier 5, to the
  // one after it; slots beyond those were never touched.
  const uint32_t last = p->count < p->capacity ? p->count + 1 : p->capacity;
  for (uint32_t i = 0; i <= last; ++i) p->tokens[i].variable = kNoKeyword;
  p->count = 0;
  ClearWord(p);
  p->current_list = nullptr;
  p->state = kLineStart;
}

Token* FindToken(const Token* tokens, uint32_t count, uint16_t kind, uint16_t variable) {
  if (tokens == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (tokens[i].kind == kind && tokens[i].variable == variable) {
      return const_cast<Token*>(&tokens[i]);
    }
  }
  return nullptr;
}

}  // namespace

Parser* CreateParser(const ParserCallbacks& callbacks, void* user_data, uint32_t token_capacity) {
  if (callbacks.allocate == nullptr || callbacks.release == nullptr ||
      token_capacity > kMaxTokenCapacity) {
    return nullptr;
  }
  auto* p = static_cast<Parser*>(callbacks.allocate(user_data, sizeof(Parser)));
  if (p == nullptr) return nullptr;
  const size_t slots = size_t(token_capacity) + 1;
  auto* tokens = static_cast<Token*>(callbacks.allocate(user_data, slots * sizeof(Token)));
  if (tokens == nullptr) {
    callbacks.release(user_data, p);
    return nullptr;
  }
  for (size_t i = 0; i < slots; ++i) tokens[i] = Token{0, kCommandToken, kNoKeyword, 0};

  std::memset(p, 0, sizeof(Parser));
  p->signature = kSignature;
  p->state = kLineStart;
  p->root = kGrammarLists[kGrammarRootList];
  p->list_variable = kNoKeyword;
  p->tokens = tokens;
  p->capacity = token_capacity;
  p->vocabulary = kVocabulary;
  p->vocabulary_size = kVocabularySize;
  p->callbacks = callbacks;
  p->user_data = user_data;
  return p;
}

bool InstallVocabulary(Parser* parser, const char* const* texts, uint32_t count,
                       VocabularyMode mode) {
  if (!IsParser(parser) || (texts == nullptr && count != 0)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (texts[i] == nullptr) return false;
  }
  const uint32_t kept = mode == VocabularyMode::kAppend ? parser->vocabulary_size : 0;
  if (count > kNoKeyword - kept) return false;  // kNoKeyword itself is not a keyword number
  const uint32_t total = kept + count;

  const char** array = nullptr;
  if (total != 0) {
    array = static_cast<const char**>(
        parser->callbacks.allocate(parser->user_data, size_t(total) * sizeof(const char*)));
    if (array == nullptr) return false;
    for (uint32_t i = 0; i < kept; ++i) array[i] = parser->vocabulary[i];
    for (uint32_t i = 0; i < count; ++i) array[kept + i] = texts[i];
  }
  if (parser->owned_vocabulary != nullptr) {
    parser->callbacks.release(parser->user_data, parser->owned_vocabulary);
  }
  parser->owned_vocabulary = array;
  parser->vocabulary = array;
  parser->vocabulary_size = total;
  return true;
}

int FeedChar(Parser* parser, uint8_t character) {
  if (!IsParser(parser)) return kFeedRefused;
  // A message ends at its form feed; what follows must be another message.
  if (parser->previous == '\n' && character != '@') {
    parser->previous = 0;
    return kFeedRefused;
  }
  Lex(parser, character);
  parser->previous = character;
  if (character == '\n') EndLine(parser);
  return kFeedContinue;
}

void DestroyParser(Parser* parser) {
  if (!IsParser(parser)) return;
  ReleaseStrings(parser);
  const ParserCallbacks callbacks = parser->callbacks;
  void* const user_data = parser->user_data;
  if (parser->owned_vocabulary != nullptr) callbacks.release(user_data, parser->owned_vocabulary);
  callbacks.release(user_data, parser->tokens);
  parser->signature = 0;
  callbacks.release(user_data, parser);
}

uint8_t MapReplyChar(uint8_t character) {
  switch (character) {
    case '\r':
    case '\n':
    case '[':
    case ']':
      return ' ';
    case '\f':
      return '\n';
    default:
      return character;
  }
}

bool FeedReplyText(Parser* parser, const char* text, size_t length) {
  if (text == nullptr && length != 0) return false;
  for (size_t i = 0; i < length; ++i) {
    if (FeedChar(parser, MapReplyChar(static_cast<uint8_t>(text[i]))) != kFeedContinue) {
      return false;
    }
  }
  return true;
}

int GetCommand(const Token* tokens, uint32_t count) {
  if (tokens == nullptr || count == 0 || tokens[0].kind != kCommandToken) return -1;
  return static_cast<uint16_t>(tokens[0].value);
}

uint16_t GetKeywordValue(const Token* tokens, uint32_t count, uint16_t variable) {
  const Token* token = FindToken(tokens, count, kKeywordToken, variable);
  return token != nullptr ? static_cast<uint16_t>(token->value) : kNoKeyword;
}

int32_t GetNumberValue(const Token* tokens, uint32_t count, uint16_t variable) {
  const Token* token = FindToken(tokens, count, kNumberToken, variable);
  return token != nullptr ? static_cast<int32_t>(static_cast<int64_t>(token->value)) : 0;
}

const char* GetStringValue(const Token* tokens, uint32_t count, uint16_t variable) {
  const Token* token = FindToken(tokens, count, kStringToken, variable);
  return token != nullptr ? reinterpret_cast<const char*>(static_cast<uintptr_t>(token->value))
                          : nullptr;
}

char* TakeStringValue(Token* tokens, uint32_t count, uint16_t variable) {
  Token* token = FindToken(tokens, count, kStringToken, variable);
  if (token == nullptr) return nullptr;
  char* text = reinterpret_cast<char*>(static_cast<uintptr_t>(token->value));
  token->value = 0;
  return text;
}

}  // namespace pjl
