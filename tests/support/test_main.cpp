// main() of every Windows test program.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // The C runtime writes "\r\n" for "\n" on text-mode streams; CTest reads
  // the list of test cases line by line and would keep the "\r".
  _setmode(_fileno(stdout), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
