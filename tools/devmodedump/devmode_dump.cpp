/*
 * Turns a devmode's raw bytes into text. DetectForm picks the ANSI or wide reading from the size
 * fields. DumpDevmode checks dmSize and dmDriverExtra against the byte count, then copies exactly
 * those bytes into a DevmodeView. PrintPublic, PrintPrivate and PrintInfoBlock then append, in
 * that order, to one Printer's text: the public members, then the private part by member-directory
 * entry plus the words and tables the directory lacks, then whatever of dmDriverExtra lies past
 * the private part as an information block. Every member value goes through Describe, which
 * renders codes with the member_codes tables and hides the two secret members.
 */
#include "devmode_dump.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "byteorder.h"
#include "devmode_layout.h"
#include "member_codes.h"
#include "member_directory.h"

namespace devmodedump {

namespace {

namespace L = devmode_layout;
using settings::DevmodeForm;
using settings::DevmodeView;
using settings::PublicOffset;

// A byte offset within one part of the devmode, and the label printed beside the 32-bit word read
// at that offset.
struct NamedWord {
  uint32_t offset;
  const char* name;
};

// Private words that carry a name in the layout but not in the member
// directory: what the core, the hidden colour dialog and the presets keep.
constexpr NamedWord kUnlistedWords[] = {
    {L::kPrivVersion, "(version word)"},
    {L::kPrivDeviceData2, "DeviceData2"},
    {L::kPrivDotGainAdjust, "DotGainAdjust"},
    {L::kPrivDiffusionNoise, "DiffusionNoise"},
    {L::kPrivGrayLightness, "GrayLightness"},
    {L::kPrivHueLightness, "HueLightness"},
    {L::kPrivCtrHighCutoff, "CtrHighCutoff"},
    {L::kPrivCtrLowCutoff, "CtrLowCutoff"},
    {L::kPrivAntiAliasing, "AntiAliasing"},
    {L::kPrivMirror, "Mirror"},
    {L::kPrivEnhanceLightness, "EnhanceLightness"},
    {L::kPrivBookletFlags, "(booklet flags)"},
    {L::kPrivLength, "(private length)"},
    {L::kPrivPresetNumber, "(preset number)"},
};

// The information block's 32-bit fields in print order; PrintInfoBlock reports a field as missing
// when its offset + 4 passes the readable length.
constexpr NamedWord kInfoFields[] = {
    {L::kInfoVersion, "version"},
    {L::kInfoLength, "length"},
    {L::kInfoCapsA, "caps A"},
    {L::kInfoCapsB, "caps B"},
    {L::kInfoCapsC, "caps C"},
    {L::kInfoCapsD, "caps D"},
    {L::kInfoTraceFlags, "trace flags"},
    {L::kInfoOsMajor, "OS major version"},
    {L::kInfoOsMinor, "OS minor version"},
    {L::kInfoGlyphThreshold, "glyph threshold"},
    {L::kInfoPageWidthMm, "page width (mm)"},
    {L::kInfoPageHeightMm, "page height (mm)"},
    {L::kInfoPrintableWidth, "printable width"},
    {L::kInfoPrintableHeight, "printable height"},
    {L::kInfoPhysWidth, "physical width"},
    {L::kInfoPhysHeight, "physical height"},
    {L::kInfoPhysOffsetX, "physical offset x"},
    {L::kInfoPhysOffsetY, "physical offset y"},
    {L::kInfoDpiX, "dpi x"},
    {L::kInfoDpiY, "dpi y"},
    {L::kInfoAspectX, "aspect x"},
    {L::kInfoAspectY, "aspect y"},
    {L::kInfoAspectXY, "aspect xy"},
    {L::kInfoProcessId, "process id"},
    {L::kInfoOptionFlags, "option flags"},
};

// MinGW's C++ runtime formats as GNU printf does (%zu and all).
#ifdef __MINGW_PRINTF_FORMAT
#define DUMP_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define DUMP_PRINTF_FORMAT printf
#endif

// Collects formatted output in `text`; the format attribute counts `this` as argument 1, so the
// format string is argument 2 and the variadic arguments start at 3.
class Printer {
 public:
  void operator()(const char* format, ...) __attribute__((format(DUMP_PRINTF_FORMAT, 2, 3))) {
    // Each call is cut to 511 characters plus the terminator, because vsnprintf truncates a longer
    // line instead of writing past the buffer.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

// Text of up to `units` characters of `width` bytes each, stopping at a
// zero; printable ASCII as is, anything else escaped.
std::string Quote(const uint8_t* p, uint32_t units, uint32_t width) {
  std::string out = "\"";
  for (uint32_t i = 0; i < units; ++i) {
    const uint32_t c = width == 2 ? bytes::Load16(p + 2 * i) : p[i];
    // The first zero unit ends the text, so a name that fills all `units` needs no terminator and
    // is still bounded.
    if (c == 0) break;
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(escaped, sizeof escaped, width == 2 ? "\\u%04X" : "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// RenderingIntent: one intent per object class, a byte each.
std::string DescribeIntents(uint32_t value) {
  // Intent bytes 0 to 3 have names; any larger byte is printed as its decimal number instead.
  static const char* const kIntents[] = {"none", "perceptual", "colorimetric", "saturation"};
  static const struct {
    uint32_t shift;
    const char* object;
  } kClasses[] = {{L::kIntentShiftGraphics, "graphics"},
                  {L::kIntentShiftPhotographs, "photographs"},
                  {L::kIntentShiftText, "text"}};
  char text[160];
  // `at` is the write position. The trailing space plus the first separator gives the same
  // two-space gap that Describe puts before a meaning. The longest possible output stays well
  // under 160 bytes, so `at` never passes the buffer.
  int at = std::snprintf(text, sizeof text, "0x%08X ", value);
  const char* separator = " ";
  for (const auto& c : kClasses) {
    // Each object class owns one byte at its shift, e.g. an intent byte of 2 prints "colorimetric"
    // and a byte of 7 prints "7".
    const uint32_t intent = (value >> c.shift) & 0xFF;
    char code[16];
    std::snprintf(code, sizeof code, "%u", intent);
    at += std::snprintf(text + at, sizeof text - at, "%s\"%s %s\"", separator, c.object,
                        intent < std::size(kIntents) ? kIntents[intent] : code);
    separator = ", ";
  }
  return text;
}

std::string Describe(const char* name, uint32_t value) {
  // RenderingIntent packs three codes into one word, so it bypasses the single-table lookup.
  if (std::string_view(name) == "RenderingIntent") return DescribeIntents(value);
  const MemberCodes* codes = FindMemberCodes(name);
  char number[32];
  // The secret members print only whether they hold their none value: the job password is compared
  // as a signed int with kJobPasswordNone, the access number as unsigned with kAccessNumberNone.
  if (codes != nullptr && codes->secret) {
    const bool none = std::string_view(name) == "mdmJobPassword"
                          ? static_cast<int32_t>(value) == L::kJobPasswordNone
                          : value == static_cast<uint32_t>(L::kAccessNumberNone);
    return none ? "none" : "set (not shown)";
  }
  // Members with bit names are shown in hex so the flags can be read; all others are shown signed,
  // so e.g. 0xFFFFFFFF prints as -1.
  if (codes != nullptr && !codes->bits.empty()) {
    std::snprintf(number, sizeof number, "0x%08X", value);
  } else {
    std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(value));
  }
  std::string out = number;
  if (codes != nullptr) {
    // DescribeValue returns empty when no name applies, and then only the number is printed, with
    // no trailing gap.
    const std::string meaning = DescribeValue(*codes, value);
    if (!meaning.empty()) out += "  " + meaning;
  }
  return out;
}

// The device name is quoted only when the public part holds all 32 units. The fixed words after it
// are read at their ANSI offsets mapped through PublicOffset, which accounts for the wide name
// taking 64 bytes instead of 32.
void PrintPublic(Printer& print, const DevmodeView& view, DevmodeForm form) {
  const uint8_t* data = view.data();
  const uint32_t name_units = 32;
  const uint32_t name_width = form == DevmodeForm::kWide ? 2 : 1;
  print("public part (%u bytes)\n", view.public_size());
  if (view.public_size() >= name_units * name_width) {
    print("  %-20s %s\n", "dmDeviceName", Quote(data, name_units, name_width).c_str());
  }
  const auto word16 = [&](uint32_t ansi_offset) {
    return bytes::Load16(data + PublicOffset(form, ansi_offset));
  };
  print("  %-20s 0x%04X\n", "dmSpecVersion", word16(L::kAnsiDeviceNameBytes));
  print("  %-20s 0x%04X\n", "dmDriverVersion", word16(L::kAnsiDeviceNameBytes + 2));
  print("  %-20s %u\n", "dmSize", word16(L::kAnsiSize));
  print("  %-20s %u\n", "dmDriverExtra", word16(L::kAnsiDriverExtra));
  if (const uint8_t* fields = view.Public(L::kAnsiFields, 4)) {
    print("  %-20s 0x%08X\n", "dmFields", bytes::Load32(fields));
  }
  for (const settings::MemberEntry& e : settings::MemberDirectory()) {
    // Only entries carrying kPublicFlag belong here; the fields-kind entry is left out because
    // dmFields was already printed above.
    if (!(e.offset & L::kPublicFlag) || e.width_kind == settings::kWidthKindFields) continue;
    const std::optional<int32_t> value = settings::ReadMember(view, e);
    if (!value) {
      print("  %-20s missing: dmSize ends before it\n", e.name);
      continue;
    }
    print("  %-20s %s\n", e.name, Describe(e.name, static_cast<uint32_t>(*value)).c_str());
  }
}

// The heading names dmDriverExtra only when the view's private size differs from it. Directory
// members that lie past the private part are counted rather than listed, and the count is reported
// in one closing line.
void PrintPrivate(Printer& print, const DevmodeView& view, uint32_t extra) {
  print("private part (%u bytes at offset %u", view.private_size(), view.public_size());
  if (view.private_size() != extra) print(" of dmDriverExtra's %u", extra);
  print(")\n");
  if (view.private_size() == 0) return;
  uint32_t missing = 0;
  for (const settings::MemberEntry& e : settings::MemberDirectory()) {
    if (e.offset & L::kPublicFlag) continue;
    const std::optional<int32_t> value = settings::ReadMember(view, e);
    if (!value) {
      ++missing;
      continue;
    }
    print("  %-20s 0x%03X  %s\n", e.name, e.offset,
          Describe(e.name, static_cast<uint32_t>(*value)).c_str());
  }
  // Private32 yields nothing for a word that is not wholly inside the private part, so such a word
  // is simply left out.
  for (const NamedWord& w : kUnlistedWords) {
    if (const std::optional<uint32_t> value = view.Private32(w.offset)) {
      print("  %-20s 0x%03X  %d\n", w.name, w.offset, static_cast<int32_t>(*value));
    }
  }
  // The hue table is printed only when it is wholly present, as one signed 32-bit word per 4
  // bytes.
  if (const uint8_t* hue = view.Private(L::kPrivHueTable, L::kPrivHueTableBytes)) {
    print("  %-20s 0x%03X ", "(hue table)", L::kPrivHueTable);
    for (uint32_t i = 0; i < L::kPrivHueTableBytes; i += 4)
      print(" %d", static_cast<int32_t>(bytes::Load32(hue + i)));
    print("\n");
  }
  if (const uint8_t* copy = view.Private(L::kPrivWatermarkCopy, L::kPrivWatermarkCopyBytes)) {
    uint32_t used = 0;
    // Only a count of non-zero bytes is printed, never the contents.
    for (uint32_t i = 0; i < L::kPrivWatermarkCopyBytes; ++i) used += copy[i] != 0;
    print("  %-20s 0x%03X  %u bytes, %u of them non-zero\n", "(watermark copy)",
          L::kPrivWatermarkCopy, L::kPrivWatermarkCopyBytes, used);
  }
  if (const uint8_t* name = view.Private(L::kPrivUserName, L::kPrivUserNameBytes)) {
    print("  %-20s 0x%03X  %s\n", "(user name)", L::kPrivUserName,
          Quote(name, L::kPrivUserNameBytes, 1).c_str());
  }
  if (const uint8_t* type = view.Private(L::kPrivModelType, 1)) {
    print("  %-20s 0x%03X  %u\n", "(model type)", L::kPrivModelType, *type);
  }
  if (missing != 0) {
    print("  %u directory members lie past the private part's end\n", missing);
  }
}

// `block` starts right after the private part and `size` is what remains of dmDriverExtra; `at` is
// used only in the heading.
void PrintInfoBlock(Printer& print, const uint8_t* block, uint32_t size, uint32_t at) {
  print("device-module information block (%u bytes at offset %u)\n", size, at);
  if (size < 8) {
    print("  too short for its version and length\n");
    return;
  }
  const uint32_t version = bytes::Load32(block + L::kInfoVersion);
  const uint32_t length = bytes::Load32(block + L::kInfoLength);
  // A version outside the known range ends the block after this note, with no fields read.
  if (version < L::kInfoVersionMin || version > L::kInfoVersionMax) {
    print("  version 0x%X is not one of 0x%X..0x%X: not read further\n", version,
          L::kInfoVersionMin, L::kInfoVersionMax);
    return;
  }
  // Fields are read up to the smaller of the block's own length and the bytes left. With length
  // 200 and 120 bytes present, reading stops at 120 and the overrun is noted; with length 40 and
  // 120 present, fields from offset 40 on show as missing.
  const uint32_t readable = length < size ? length : size;
  if (length > size) print("  its length %u runs past the devmode: read to its end\n", length);
  for (const NamedWord& f : kInfoFields) {
    if (f.offset + 4 > readable) {
      print("  %-20s missing\n", f.name);
      continue;
    }
    const uint32_t v = bytes::Load32(block + f.offset);
    // Version, flag and caps words print in hex; the other fields print as signed decimal.
    if (f.offset == L::kInfoVersion || f.offset == L::kInfoOptionFlags ||
        (f.offset >= L::kInfoCapsA && f.offset <= L::kInfoCapsD) ||
        f.offset == L::kInfoTraceFlags) {
      print("  %-20s 0x%X\n", f.name, v);
    } else {
      print("  %-20s %d\n", f.name, static_cast<int32_t>(v));
    }
  }
}

}  // namespace

// Each form is read at its own dmSize offset. A reading fits when dmSize covers its own size
// fields and dmSize + dmDriverExtra is within the bytes. It is exact when that sum equals the byte
// count, and sized when dmSize equals that form's public size.
std::optional<DevmodeForm> DetectForm(const uint8_t* data, size_t size, std::string* reason) {
  struct Reading {
    DevmodeForm form;
    uint32_t size_field;
    uint32_t public_size;
    bool fits = false;
    bool exact = false;
    bool sized = false;
  } readings[] = {
      {DevmodeForm::kAnsi, L::kAnsiSize, L::kAnsiPublicSize},
      {DevmodeForm::kWide, L::kSize, L::kPublicSize},
  };
  for (Reading& r : readings) {
    // Too few bytes to hold this form's dmSize and dmDriverExtra leaves all three flags false.
    if (size < r.size_field + 4) continue;
    const uint32_t dm_size = bytes::Load16(data + r.size_field);
    const uint32_t extra = bytes::Load16(data + r.size_field + 2);
    r.fits = dm_size >= r.size_field + 4 && size_t{dm_size} + extra <= size;
    r.exact = r.fits && size_t{dm_size} + extra == size;
    r.sized = r.fits && dm_size == r.public_size;
  }
  const Reading& ansi = readings[0];
  const Reading& wide = readings[1];
  // The tie-breaks run sized, then exact, then fits; the first property held by only one reading
  // picks that reading.
  if (ansi.sized != wide.sized) return ansi.sized ? ansi.form : wide.form;
  if (ansi.exact != wide.exact) return ansi.exact ? ansi.form : wide.form;
  if (ansi.fits != wide.fits) return ansi.fits ? ansi.form : wide.form;
  *reason = ansi.fits
                ? "both the ANSI and the wide reading fit; name the form with --ansi or --wide"
                : "neither an ANSI nor a wide devmode: its dmSize and dmDriverExtra do not "
                  "fit the file";
  // Reached when both readings fit, or neither does, with no flag to tell them apart; the caller
  // then gets the reason text.
  return std::nullopt;
}

// There are three refusals, in order: bytes too short for the size fields, a dmSize that ends
// before them, and dmSize + dmDriverExtra past the bytes. E.g. dmSize 220 with dmDriverExtra 1000
// in a 1100-byte file is refused as needing 1220.
DumpResult DumpDevmode(const uint8_t* data, size_t size, DevmodeForm form) {
  DumpResult result;
  const uint32_t size_field = PublicOffset(form, L::kAnsiSize);
  const uint32_t extra_field = PublicOffset(form, L::kAnsiDriverExtra);
  char message[160];
  if (size < extra_field + 2) {
    std::snprintf(message, sizeof message,
                  "%zu bytes: too short for dmSize and dmDriverExtra (%u bytes needed)", size,
                  extra_field + 2);
    result.error = message;
    return result;
  }
  const uint32_t dm_size = bytes::Load16(data + size_field);
  const uint32_t extra = bytes::Load16(data + extra_field);
  if (dm_size < extra_field + 2) {
    std::snprintf(message, sizeof message, "dmSize %u is smaller than the %u bytes before it",
                  dm_size, extra_field + 2);
    result.error = message;
    return result;
  }
  if (size_t{dm_size} + extra > size) {
    std::snprintf(message, sizeof message,
                  "dmSize %u and dmDriverExtra %u need %u bytes, but only %zu are there", dm_size,
                  extra, dm_size + extra, size);
    result.error = message;
    return result;
  }
  // The view writes nothing, but takes writable bytes.
  std::vector<uint8_t> copy(data, data + dm_size + extra);
  // Only dmSize + dmDriverExtra bytes are copied, so the view never sees any trailing file bytes.
  const DevmodeView view(copy.data(), copy.size(), form);
  Printer print;
  print("%s devmode, %u bytes\n", form == DevmodeForm::kWide ? "wide" : "ANSI", dm_size + extra);
  if (size > size_t{dm_size} + extra) {
    print("(%zu bytes behind it are not part of it)\n", size - dm_size - extra);
  }
  PrintPublic(print, view, form);
  PrintPrivate(print, view, extra);
  // Whatever of dmDriverExtra the private part leaves over is read as the information block. E.g.
  // dmDriverExtra 1000 with a 900-byte private part hands over the last 100 bytes, at offset
  // dmSize + 900.
  if (view.private_size() < extra) {
    PrintInfoBlock(print, copy.data() + dm_size + view.private_size(), extra - view.private_size(),
                   dm_size + view.private_size());
  }
  result.ok = true;
  result.text = std::move(print.text);
  return result;
}

}  // namespace devmodedump
