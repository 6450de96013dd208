// imfrender: renders a journal's pages to PNG images and one PDF, so a
// person can see what the driver recorded.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document.h"
#include "file_bytes.h"
#include "page_geometry.h"
#include "render.h"

namespace {

// Filled by ParseArguments, which fails unless an input and at least one of the PNG prefix or PDF
// path are given.
struct Options {
  std::string input;
  std::string png_prefix;  // PREFIX-N.png per page
  std::string pdf;
  // Used only for PNG output; the PDF is sized in points from each page's own geometry.
  double dpi = 150;
  long page = 0;  // 1-based; 0 renders every page
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: imfrender [--dpi N] [--page N] [--png PREFIX] [--pdf FILE] INPUT\n"
               "Renders the pages of INPUT, a journal as the driver spooled it or the\n"
               "records the player handed to the renderer (in play order): PREFIX-1.png,\n"
               "PREFIX-2.png ... at N dots per inch (default 150), and/or one PDF of the\n"
               "whole document. --page renders only page N (1-based). Exits 1 with the\n"
               "reason when INPUT cannot be read, and with the reader's message and the\n"
               "record offset when it is broken.\n");
}

// Any false return makes main print the usage and exit with 2. That happens for a bad value, an
// unknown dash option (a lone "-" included), a second positional argument, or a missing input or
// output.
bool ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances i past the value it consumes so the loop does not read that value as an argument.
    // Returns null when the option comes last.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "imfrender: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--dpi") {
      const char* v = value("--dpi");
      char* end = nullptr;
      const double dpi = v ? std::strtod(v, &end) : 0;
      // Rejects empty and trailing text. The negated range test also rejects NaN, because every
      // comparison with NaN is false.
      if (!v || end == v || *end != 0 || !(dpi >= 1 && dpi <= 2400)) {
        std::fprintf(stderr, "imfrender: --dpi takes a resolution from 1 to 2400\n");
        return false;
      }
      o->dpi = dpi;
    } else if (arg == "--page") {
      const char* v = value("--page");
      char* end = nullptr;
      // Cleared so that an overflow such as "99999999999999999999", which strtol reports through
      // ERANGE, is caught.
      errno = 0;
      const long page = v ? std::strtol(v, &end, 10) : 0;
      if (!v || end == v || *end != 0 || errno != 0 || page < 1) {
        std::fprintf(stderr, "imfrender: --page takes a page number from 1\n");
        return false;
      }
      o->page = page;
    } else if (arg == "--png" || arg == "--pdf") {
      const char* v = value(arg.c_str());
      if (!v) return false;
      (arg == "--png" ? o->png_prefix : o->pdf) = v;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "imfrender: unknown option %s\n", arg.c_str());
      return false;
    } else if (o->input.empty()) {
      o->input = arg;
    } else {
      return false;
    }
  }
  return !o->input.empty() && (!o->png_prefix.empty() || !o->pdf.empty());
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the sole argument; anywhere else it is an unknown option.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  Options o;
  if (!ParseArguments(argc, argv, &o)) {
    Usage(stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!tools::ReadFileBytes(o.input, &bytes, &reason)) {
    std::fprintf(stderr, "imfrender: cannot read %s: %s\n", o.input.c_str(), reason.c_str());
    return 1;
  }
  imfrender::Document document;
  std::string error;
  if (!imfrender::ReadDocument({bytes.data(), bytes.size()}, &document, &error)) {
    std::fprintf(stderr, "imfrender: %s: unreadable at %s\n", o.input.c_str(), error.c_str());
    return 1;
  }
  // Checked before anything is created, so a page past the end produces no files. A page of 0
  // (every page) always passes.
  if (o.page > static_cast<long>(document.pages.size())) {
    std::fprintf(stderr, "imfrender: the document has %zu pages\n", document.pages.size());
    return 1;
  }

  cairo_surface_t* pdf = nullptr;
  cairo_t* pdf_cr = nullptr;
  int status = 0;
  // The loop ends at the first failure; a failed PDF page also skips that page's PNG.
  for (size_t n = 0; n < document.pages.size() && status == 0; ++n) {
    if (o.page != 0 && static_cast<long>(n + 1) != o.page) continue;
    const imfrender::Page& page = document.pages[n];
    const imfrender::PageGeometry g =
        imfrender::GeometryFromDevmode(page.devmode.data, page.devmode.size);
    if (!o.pdf.empty()) {
      // Turns device pixels into PDF points: an A4 page at 600 dpi is 4960.63 × 72 / 600 = 595.28
      // points wide.
      const double points = 72.0 / g.dpi;
      // The PDF is created at the first rendered page's size, so with --page it holds only that
      // page. Later pages resize the surface before drawing.
      if (pdf == nullptr) {
        pdf = cairo_pdf_surface_create(o.pdf.c_str(), g.width * points, g.height * points);
        pdf_cr = cairo_create(pdf);
      } else {
        cairo_pdf_surface_set_size(pdf, g.width * points, g.height * points);
      }
      if (!imfrender::RenderPage(pdf_cr, document, page, g, points, &error)) status = 1;
      cairo_show_page(pdf_cr);
    }
    if (!o.png_prefix.empty() && status == 0) {
      const imfrender::ImageSize size = imfrender::ImageSizeAt(g, o.dpi);
      cairo_surface_t* image =
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
      if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        // Cairo images stop at 32767 pixels a side.
        error = "page " + std::to_string(n + 1) + " is too large for an image at " +
                std::to_string(static_cast<int>(o.dpi)) + " dpi (" + std::to_string(size.width) +
                " x " + std::to_string(size.height) + " pixels)";
        cairo_surface_destroy(image);
        status = 1;
        break;
      }
      cairo_t* cr = cairo_create(image);
      // Maps device pixels to image pixels, for example 150 / 600 = 0.25.
      if (!imfrender::RenderPage(cr, document, page, g, o.dpi / g.dpi, &error)) status = 1;
      const std::string path = o.png_prefix + "-" + std::to_string(n + 1) + ".png";
      // The PNG is written only when its page rendered without error.
      if (status == 0 && cairo_surface_write_to_png(image, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path;
        status = 1;
      }
      cairo_destroy(cr);
      cairo_surface_destroy(image);
    }
  }
  // Finishing flushes the PDF file, and a write failure shows in the surface status only after
  // that.
  if (pdf_cr != nullptr) cairo_destroy(pdf_cr);
  if (pdf != nullptr) {
    cairo_surface_finish(pdf);
    // An earlier rendering error keeps its message rather than being replaced by this one.
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS && status == 0) {
      error = "cannot write " + o.pdf;
      status = 1;
    }
    cairo_surface_destroy(pdf);
  }
  if (status != 0) {
    std::fprintf(stderr, "imfrender: %s: %s\n", o.input.c_str(), error.c_str());
    return status;
  }
  if (o.page != 0) {
    std::printf("%s: page %ld of %zu rendered\n", o.input.c_str(), o.page, document.pages.size());
  } else {
    std::printf("%s: %zu pages rendered\n", o.input.c_str(), document.pages.size());
  }
  return 0;
}
