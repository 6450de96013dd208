// The shapes of the PJL parser's constant tables: lexer rules and grammar
// nodes. The tables themselves are generated from pjl_grammar.txt into
// pjl_tables.h/.cpp; this header only says how to read them.
#pragma once

#include <cstdint>

namespace pjl {

// Keyword numbers are 16-bit; this one marks "no keyword": the end of a
// grammar list, a token without a variable, a failed keyword lookup.
inline constexpr uint16_t kNoKeyword = 0xFFFF;

// Lexer states, 0 to 10. Which characters each state takes is table data;
// what ending a token does in each state is code (pjl_parser.cpp).
enum LexerState : uint32_t {
  kSkipLine = 0,
  kLineStart = 1,
  kBeforeWord = 2,
  kWord = 3,
  kBeforeValueWord = 4,
  kValueWord = 5,
  kBeforeNumber = 6,
  kNumber = 7,
  kBeforeString = 8,
  kQuotedString = 9,
  kRestOfLine = 10,
};
inline constexpr uint32_t kLexerStateCount = 11;

enum LexerAction : uint8_t {
  kAppend = 0,        // append the character to the word
  kTryNextRule = 1,   // this rule does nothing; the next rule of the state decides
  kToSkipLine = 2,    // go to state 0
  kAppendAndEnd = 3,  // append, then end the token
  kEndToken = 4,      // end the token; the character is not kept
};

// A byte range and what it does in one state.
struct LexerRule {
  uint8_t state;
  uint8_t action;
  uint8_t low;
  uint8_t high;
};

// Where the rules of one state sit in the rule table.
struct LexerStateRules {
  uint16_t first;
  uint16_t count;
};

enum NodeAction : uint8_t {
  kAccept = 0,        // the word is expected here but yields nothing
  kCommandWord = 1,   // the command of the line: a token of kind 0
  kVariableName = 2,  // the next value belongs to this keyword
  kKeywordValue = 3,  // a token of kind 1
  kPjlPrefix = 6,     // the leading "PJL"
};

enum NodeModifier : uint8_t {
  kNoModifier = 0,
  kRememberNode = 1,
  kResumeRemembered = 2,
  kSetListVariable = 3,
  kUseListVariable = 4,
  kCopyVariableToNext = 5,
  kNoModifierToo = 6,  // written by the grammar where a modifier slot means nothing
};

// One entry of a grammar list. A list is an array of nodes ended by a node
// whose keyword is kNoKeyword.
struct GrammarNode {
  uint16_t keyword;
  uint8_t action;
  uint8_t modifier;
  uint32_t next_state;
  const GrammarNode* children;  // the list matched after this node, or null
};

}  // namespace pjl
