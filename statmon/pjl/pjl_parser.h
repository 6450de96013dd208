// The PJL reply parser of the status monitor, the monitor center and the
// settings extension.
//
// A printer's replies arrive as text, one character at a time. A table-driven
// lexer (its rules by state in kLexerRules) cuts them into words, numbers and
// strings; a grammar tree over the fixed PJL vocabulary (kGrammarNodes)
// decides what each word means; the parser collects typed tokens for one line
// and hands them to the user's line handler when the line ends. The parser
// knows nothing of status codes or printers.
//
// Input convention: the caller maps CR, LF, '[' and ']' to a blank and a form
// feed to LF (MapReplyChar), so one PJL message, up to its form feed, is one
// line. FeedChar refuses the character after a line end unless it is '@';
// the caller stops feeding that reply there (FeedReplyText does both).
//
// Everything that arrives is untrusted: any byte sequence is safe to feed.
// Words longer than the word buffer are cut, digit runs saturate, and a line
// never yields more tokens than the capacity given to CreateParser.
//
// Portable C++ without windows.h; all memory comes from the caller's
// allocate callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pjl_grammar.h"
#include "pjl_tables.h"

namespace pjl {

// The word buffer holds 127 characters and its terminating NUL. Longer words,
// quoted strings and rests of lines are cut to their first 127 bytes; a cut
// grammar word never matches the vocabulary.
inline constexpr uint32_t kWordBufferSize = 128;
inline constexpr uint32_t kMaxWordLength = kWordBufferSize - 1;

// The monitor's token capacity per line.
inline constexpr uint32_t kDefaultTokenCapacity = 500;
// Upper bound on the capacity CreateParser accepts.
inline constexpr uint32_t kMaxTokenCapacity = 1u << 20;

// The command code the line handler is called with.
inline constexpr int kLineCommand = 7;

// FeedChar results.
inline constexpr int kFeedContinue = 1;
inline constexpr int kFeedRefused = -1;

enum TokenKind : uint16_t {
  kCommandToken = 0,  // value: keyword number of the line's command word
  kKeywordToken = 1,  // value: keyword number
  kNumberToken = 2,   // value: a signed 32-bit number, sign-extended
  kStringToken = 3,   // value: pointer to a NUL-terminated copy, or 0 once taken
};

// One token: 16 bytes on every architecture.
struct Token {
  uint64_t value;
  uint16_t kind;
  uint16_t variable;  // keyword number of the variable the value belongs to, or kNoKeyword
  uint32_t reserved;
};
static_assert(sizeof(Token) == 16, "tokens are 16 bytes");

// The user's side. `allocate` need not zero memory; the parser initialises
// what it uses. `line_handler` may be null, when lines are parsed and dropped.
// Each callback receives the user data given to CreateParser.
struct ParserCallbacks {
  void* (*allocate)(void* user_data, size_t size);
  void (*release)(void* user_data, void* memory);
  // Called once per line with kLineCommand and the line's tokens. The tokens
  // and their strings stay valid until the handler returns, except strings
  // taken with TakeStringValue, which the handler then owns (release them
  // with the same `release` callback).
  void (*line_handler)(void* user_data, int command, Token* tokens, uint32_t count);
};

struct Parser;

// A parser for lines of up to `token_capacity` tokens (kDefaultTokenCapacity
// for the monitor), with the built-in vocabulary installed. Null when memory
// is short, a required callback is missing or the capacity exceeds
// kMaxTokenCapacity.
Parser* CreateParser(const ParserCallbacks& callbacks, void* user_data, uint32_t token_capacity);

enum class VocabularyMode { kReplace, kAppend };

// Replaces the vocabulary with `texts`, or appends them after the existing
// texts; a text's position is its keyword number, so existing numbers never
// change on append. The texts are not copied: they must outlive the parser.
// Fails (and changes nothing) on a null parser or text, memory shortage, or
// a vocabulary that would reach kNoKeyword entries.
bool InstallVocabulary(Parser* parser, const char* const* texts, uint32_t count,
                       VocabularyMode mode);

// Feeds one character. kFeedContinue to go on; kFeedRefused when a line has
// just ended and `character` is not '@' (the parser then forgets that line
// end) or when `parser` is not a parser.
int FeedChar(Parser* parser, uint8_t character);

// Frees the parser and the strings of a line in progress. Null is ignored.
void DestroyParser(Parser* parser);

// The input mapping of the convention above.
uint8_t MapReplyChar(uint8_t character);

// Maps and feeds `length` bytes of reply text, stopping at the first refused
// character. False when a character was refused.
bool FeedReplyText(Parser* parser, const char* text, size_t length);

// Lookups for line handlers. Each takes the first matching token.
//
// The command: the first token's keyword when it is a command token, else -1.
int GetCommand(const Token* tokens, uint32_t count);
// The keyword value given to `variable`, or kNoKeyword.
uint16_t GetKeywordValue(const Token* tokens, uint32_t count, uint16_t variable);
// The number given to `variable`, or 0.
int32_t GetNumberValue(const Token* tokens, uint32_t count, uint16_t variable);
// The string given to `variable`, or null (also when the first such string
// was taken).
const char* GetStringValue(const Token* tokens, uint32_t count, uint16_t variable);
// As GetStringValue, but the caller takes the string and the token is left
// empty; release it with the parser's `release` callback.
char* TakeStringValue(Token* tokens, uint32_t count, uint16_t variable);

}  // namespace pjl
