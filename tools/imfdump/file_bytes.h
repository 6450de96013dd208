// Reading a whole input file for the journal tools (imfdump, imfrender).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Appends the bytes of the file at `path` to `contents`. False with the
// system's reason in `reason` when the file cannot be opened or read, a
// directory among them. The file is read in pieces without asking for its
// size: long-based seeking stops at 2 GiB on Windows.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* contents, std::string* reason);

}  // namespace tools
