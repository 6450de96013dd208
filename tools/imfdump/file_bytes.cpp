/*
 * Reads a file into memory in 64 KiB pieces, appending to the caller's vector. It tells a failed
 * open apart from a failed read and gives a reason for each.
 */
#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* contents, std::string* reason) {
  // Clears errno so that a failed open reports its own cause, not an earlier one.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    contents->insert(contents->end(), chunk.begin(), chunk.begin() + got);
  }
  // A directory opens on some systems and fails at the first read.
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose, which may overwrite it.
  const int read_error = errno;
  std::fclose(file);
  if (failed) {
    *reason = read_error != 0 ? std::strerror(read_error) : "read error";
    return false;
  }
  return true;
}

}  // namespace tools
