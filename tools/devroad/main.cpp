// devroad: makes the devmode a device context of a printer of the package
// is created with, the way an application and the graphics system do it,
// and writes it to a file for ddiplay --devmode.
//
//   1. the printer's default devmode: DocumentPropertiesW, size, then
//      DM_OUT_BUFFER (Wine hands both to the driver's configuration file,
//      the printer interface DLL)
//   2. the settings asked for (resolution, colour, orientation, copies),
//      changed in that devmode and handed back through DocumentPropertiesW
//      with DM_IN_BUFFER | DM_OUT_BUFFER
//   3. the create-DC-pre document event of the printer interface DLL, which
//      hands out the devmode with the device-module information block
//      behind its private part; that devmode is written to the file
//   4. the matching create-DC-post event, which frees it
//
// Wine does not raise document events itself (its DocumentEvent is a stub),
// so step 3 calls the DLL's DrvDocumentEvent directly, as the graphics
// system's CreateDC does on Windows.
#include <windows.h>

#include <winddiui.h>
#include <winspool.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "package_printer.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: devroad [--install] [--printer NAME] [--dpi N] [--mono|--color]\n"
               "               [--portrait|--landscape] [--copies N] OUTPUT\n"
               "       devroad --uninstall [--printer NAME]\n"
               "Asks the printer (default \"tintora 7110DN\") for its default devmode, changes\n"
               "the settings given through DocumentProperties, raises the printer interface\n"
               "DLL's create-DC-pre event and writes the devmode it hands out (with the\n"
               "device-module information block) to OUTPUT. --install first adds the\n"
               "package's printer from this program's folder, as the installer does;\n"
               "--uninstall removes it again.\n");
}

struct Settings {
  std::wstring printer = L"tintora 7110DN";
  bool install = false;
  bool uninstall = false;
  int dpi = 0;           // 0: the printer's
  int color = 0;         // 0: the printer's, else DMCOLOR_MONOCHROME or DMCOLOR_COLOR
  int orientation = 0;   // 0: the printer's, else DMORIENT_*
  int copies = 0;        // 0: the printer's
  const char* output = nullptr;
};

bool Number(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

// Parses the command line; false with the reason printed.
bool Parse(int argc, char** argv, Settings* s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--install" || a == "--uninstall") {
      (a == "--install" ? s->install : s->uninstall) = true;
    } else if (a == "--printer" && has_value) {
      const std::string name = argv[++i];
      s->printer.assign(name.begin(), name.end());
    } else if (a == "--dpi" && has_value) {
      if (!Number(argv[++i], 1, 4800, &s->dpi)) {
        std::fprintf(stderr, "devroad: --dpi takes 1 to 4800, not %s\n", argv[i]);
        return false;
      }
    } else if (a == "--copies" && has_value) {
      if (!Number(argv[++i], 1, 999, &s->copies)) {
        std::fprintf(stderr, "devroad: --copies takes 1 to 999, not %s\n", argv[i]);
        return false;
      }
    } else if (a == "--mono" || a == "--color") {
      s->color = a == "--mono" ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    } else if (a == "--portrait" || a == "--landscape") {
      s->orientation = a == "--portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    } else if (a.rfind("--", 0) == 0 || s->output != nullptr) {
      std::fprintf(stderr, "devroad: unexpected argument %s\n", argv[i]);
      return false;
    } else {
      s->output = argv[i];
    }
  }
  if (s->output == nullptr && !s->uninstall) {
    std::fprintf(stderr, "devroad: no output file\n");
    return false;
  }
  return true;
}

// A printer handle closed on every path.
struct Queue {
  HANDLE handle = nullptr;
  ~Queue() {
    if (handle != nullptr) ClosePrinter(handle);
  }
};

// A module freed on every path.
struct Library {
  HMODULE module = nullptr;
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
};

size_t DevmodeBytes(const DEVMODEW* dm) { return size_t(dm->dmSize) + dm->dmDriverExtra; }

int Fail(const char* what) {
  std::fprintf(stderr, "devroad: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  Settings s;
  if (!Parse(argc, argv, &s)) {
    Usage(stderr);
    return 2;
  }
  installer::PackagePrinter package;
  package.printer_name = s.printer;
  std::string error;
  if (s.uninstall) {
    if (!installer::Remove(package, &error)) {
      std::fprintf(stderr, "devroad: removing the printer: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (s.install) {
    if (!installer::Install(package, &error)) {
      std::fprintf(stderr, "devroad: installing the printer: %s\n", error.c_str());
      return 1;
    }
  }

  Queue queue;
  wchar_t* name = s.printer.data();
  if (!OpenPrinterW(name, &queue.handle, nullptr)) return Fail("the printer cannot be opened");

  // 1. The printer's default devmode.
  const LONG size = DocumentPropertiesW(nullptr, queue.handle, name, nullptr, nullptr, 0);
  if (size < LONG(sizeof(DEVMODEW))) return Fail("DocumentProperties gives no devmode size");
  std::vector<uint8_t> defaults(static_cast<size_t>(size)), chosen(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(defaults.data());
  if (DocumentPropertiesW(nullptr, queue.handle, name, dm, nullptr, DM_OUT_BUFFER) != IDOK) {
    return Fail("DocumentProperties gives no default devmode");
  }
  if (DevmodeBytes(dm) > defaults.size()) {
    std::fprintf(stderr, "devroad: the default devmode claims %zu bytes of %ld\n", DevmodeBytes(dm), size);
    return 1;
  }

  // 2. The settings asked for, handed back through the printer's driver.
  if (s.dpi != 0) {
    dm->dmPrintQuality = dm->dmYResolution = static_cast<short>(s.dpi);
    dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  }
  if (s.color != 0) {
    dm->dmColor = static_cast<short>(s.color);
    dm->dmFields |= DM_COLOR;
  }
  if (s.orientation != 0) {
    dm->dmOrientation = static_cast<short>(s.orientation);
    dm->dmFields |= DM_ORIENTATION;
  }
  if (s.copies != 0) {
    dm->dmCopies = static_cast<short>(s.copies);
    dm->dmFields |= DM_COPIES;
  }
  auto* settings = reinterpret_cast<DEVMODEW*>(chosen.data());
  if (DocumentPropertiesW(nullptr, queue.handle, name, settings, dm, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK ||
      DevmodeBytes(settings) > chosen.size()) {
    return Fail("DocumentProperties refuses the settings");
  }

  // 3. The create-DC-pre event of the printer interface DLL.
  const std::wstring config = installer::ConfigFilePath(s.printer);
  Library library;
  library.module = config.empty() ? nullptr : LoadLibraryW(config.c_str());
  using DocumentEvent = int(WINAPI*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);
  auto event = library.module == nullptr
                   ? nullptr
                   : reinterpret_cast<DocumentEvent>(
                         reinterpret_cast<void (*)()>(GetProcAddress(library.module, "DrvDocumentEvent")));
  if (event == nullptr) return Fail("the printer's driver has no printer interface DLL with DrvDocumentEvent");
  wchar_t driver[] = L"WINSPOOL";
  DOCEVENT_CREATEDCPRE pre = {driver, name, settings, FALSE};
  DEVMODEW* handed_out = nullptr;
  const int result = event(queue.handle, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre,
                           sizeof handed_out, &handed_out);
  if (result <= 0 || handed_out == nullptr) return Fail("the create-DC-pre event gives no devmode");
  const DEVMODEW out = *handed_out;
  std::ofstream file(s.output, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(handed_out), static_cast<std::streamsize>(DevmodeBytes(handed_out)));
  file.close();

  // 4. The post event frees what the pre event handed out.
  PVOID post[] = {handed_out};
  event(queue.handle, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof post, post, 0, nullptr);
  if (!file) {
    std::fprintf(stderr, "devroad: cannot write %s\n", s.output);
    return 1;
  }
  std::printf("%s: devmode of %ls, %zu bytes (dmSize %u, dmDriverExtra %u): %d dpi, %s, %s, %d %s\n", s.output,
              s.printer.c_str(), DevmodeBytes(&out), out.dmSize, out.dmDriverExtra, out.dmPrintQuality,
              out.dmColor == DMCOLOR_MONOCHROME ? "monochrome" : "colour",
              out.dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait", out.dmCopies,
              out.dmCopies == 1 ? "copy" : "copies");
  return 0;
}
