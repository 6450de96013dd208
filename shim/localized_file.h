// The model description file for the user's language.
//
// A model file may come in language variants beside it: the same name with
// an extension made of the language id. For a LANGID with primary language
// P (its low 10 bits) and sublanguage S (the rest), the extensions are
//
//   D(S) followed by P in hexadecimal   e.g. 0x0804 (Chinese, PRC)  -> "204"
//   D(1) followed by P in hexadecimal   e.g. 0x0804                 -> "104"
//
// where D(n) is the digit n in base 32 (0-9, then A-V) and P is written
// with two hex digits below 16 ("%c0%X") and plainly otherwise ("%c%X").
// The first variant that exists and can be read wins; a data file that
// already carries one of the two extensions, or has no variant, is kept.
// A sublanguage above 31 has no base-32 digit and only the second
// extension is tried.
//
// Portable C++ with no windows.h: the Windows code says which files can be
// read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shim {

// The variant extensions of a language id, in the order they are tried
// (without dots, upper case).
std::vector<std::string> LanguageExtensions(uint16_t language_id);

// The data file to use for `data_file` in the user's language.
std::string LocalizedDataFile(const std::string& data_file, uint16_t language_id,
                              const std::function<bool(const std::string&)>& readable);

}  // namespace shim
