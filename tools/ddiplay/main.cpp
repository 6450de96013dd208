// ddiplay: plays a document script through the graphics engine stand-in and
// the recording graphics driver, and writes the journal the driver produced.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ddi.h"
#include "engine.h"
#include "script.h"

namespace {

// Prints the usage text to `to`. The default font directory and the script help fill the two %s
// places, in that order.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: ddiplay [--verbose] [--fonts DIR] [--devmode FILE] SCRIPT OUTPUT\n"
               "Plays SCRIPT through the recording graphics driver and writes the journal\n"
               "it spooled to OUTPUT. Exits 1 when a call fails or the driver leaks or\n"
               "damages pool memory or engine objects. Font files are looked up in DIR\n"
               "(default: $DDIPLAY_FONTS, else %s).\n"
               "--devmode FILE: the device is enabled with the wide devmode in FILE, as a\n"
               "create-DC event of the printer interface DLL hands it out (with the\n"
               "device-module information block), instead of the devmode builder's; a\n"
               "devmode command of the script still replaces it.\n\n%s",
               ddiplay::kDefaultFontDirectory, ddiplay::ScriptHelp().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  // The positional arguments: the script first, then the output.
  const char* paths[2] = {};
  const char* fonts = nullptr;  // the runner's default
  const char* devmode_path = nullptr;
  int count = 0;
  // Options are matched first. --fonts and --devmode take the next word only when one follows; as
  // the last word they fall through and count as a positional path.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc) {
      fonts = argv[++i];
    } else if (std::strcmp(argv[i], "--devmode") == 0 && i + 1 < argc) {
      devmode_path = argv[++i];
    } else if (count < 2) {
      paths[count++] = argv[i];
    } else {
      // A third positional argument sets count to 3, so the check below rejects the command line
      // instead of ignoring the extra word.
      count = 3;
    }
  }
  if (count != 2) {
    Usage(stderr);
    // Status 2 marks a usage error, apart from 1 for failures while reading, playing or writing.
    return 2;
  }

  std::ifstream in(paths[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ddiplay: cannot read %s\n", paths[0]);
    return 1;
  }
  std::stringstream script;
  // The whole script is read into memory before any command runs.
  script << in.rdbuf();

  std::vector<uint8_t> devmode;
  if (devmode_path != nullptr) {
    std::string error;
    devmode = ddiplay::ReadDevmodeFile(devmode_path, &error);
    // An empty result is treated as failure, with the reason taken from error.
    if (devmode.empty()) {
      std::fprintf(stderr, "ddiplay: devmode %s: %s\n", devmode_path, error.c_str());
      return 1;
    }
  }

  gdiengine::Engine engine;
  // The engine must bind to the driver's entry point before the runner exists; without it no
  // device could be enabled.
  if (!engine.Bind(&DrvEnableDriver)) {
    std::fprintf(stderr, "ddiplay: DrvEnableDriver failed\n");
    return 1;
  }
  ddiplay::ScriptRunner runner(&engine);
  if (fonts != nullptr) runner.set_font_directory(fonts);
  // Only a non-empty devmode from the file replaces the runner's own.
  if (!devmode.empty()) runner.set_devmode(std::move(devmode));
  const ddiplay::ScriptResult result = runner.Run(script.str());
  if (verbose) {
    for (const std::string& line : result.log) std::printf("%s\n", line.c_str());
  }

  // The journal is written even when the script failed, so partial output can be inspected; only a
  // write error returns early here.
  std::ofstream out(paths[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(engine.output().data()), engine.output().size());
  out.close();
  if (!out) {
    std::fprintf(stderr, "ddiplay: cannot write %s\n", paths[1]);
    return 1;
  }

  int status = 0;
  if (!result.ok) {
    std::fprintf(stderr, "ddiplay: %s:%d: %s\n", paths[0], result.line, result.error.c_str());
    status = 1;
  }
  // Guards are checked after the run. Each pool error and any leftover object sets status 1, but
  // everything is printed before returning.
  engine.CheckGuards();
  for (const std::string& error : engine.pool_errors()) {
    std::fprintf(stderr, "ddiplay: pool: %s\n", error.c_str());
    status = 1;
  }
  if (engine.live_blocks() != 0 || engine.live_palettes() != 0 || engine.live_surfaces() != 0 ||
      engine.live_paths() != 0) {
    std::fprintf(stderr,
                 "ddiplay: the driver left %zu pool blocks, %zu palettes, %zu surfaces, %zu paths\n",
                 engine.live_blocks(), engine.live_palettes(), engine.live_surfaces(),
                 engine.live_paths());
    status = 1;
  }
  // The summary goes to stdout whatever the status.
  std::printf("%s: %zu bytes in %zu writes\n", paths[1], engine.output().size(),
              engine.write_sizes().size());
  return status;
}
