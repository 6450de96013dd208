// main() of every Windows test program.
#include <fcntl.h>
#include <io.h>
#include <cstdio>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// A crash ends the test program at once with a line saying where, instead
// of waiting for a debugger to attach.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "crash: exception 0x%08lX at %p\n",
               info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(&ReportCrash);
  // The C runtime writes "\r\n" for "\n" on text-mode streams; CTest reads
  // the list of test cases line by line and would keep the "\r".
  _setmode(_fileno(stdout), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
