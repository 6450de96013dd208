// imfdump FILE: prints a journal (a job file or spool data of datatype IMF)
// record by record and checks its structure.
//
// Exit status: 0 when the journal is sound, 1 at its first structural fault
// (reported on stderr with its offset), 2 for bad arguments, 3 when the
// file cannot be read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "journal_dump.h"

namespace {

constexpr int kExitSound = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: imfdump [--help] [--bands DIR] FILE\n"
               "Prints the journal in FILE record by record and checks its structure and\n"
               "its drawing records. With --bands, every bitmap band is also written to DIR\n"
               "as band-OFFSET.bmp, as the destination shows it before scaling.\n"
               "Exit status: 0 sound journal, 1 structural error (stderr names its offset)\n"
               "or a band image that could not be written, 2 bad arguments, 3 the file\n"
               "cannot be read.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return kExitSound;
  }
  imfdump::DumpOptions options;
  int first = 1;
  if (argc == 4 && std::strcmp(argv[1], "--bands") == 0) {
    options.band_directory = argv[2];
    first = 3;
  }
  if (argc != first + 1 || argv[first][0] == '-') {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const char* path = argv[first];
  std::vector<uint8_t> contents;
  std::string reason;
  if (!tools::ReadFileBytes(path, &contents, &reason)) {
    std::fprintf(stderr, "imfdump: cannot read %s: %s\n", path, reason.c_str());
    return kExitUnreadable;
  }
  std::printf("%s: ", path);
  const bool sound =
      imfdump::DumpJournal(contents.data(), contents.size(), stdout, stderr, options);
  return sound ? kExitSound : kExitInvalid;
}
