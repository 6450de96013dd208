/*
 * Checks and converts devmodes between the wide and ANSI forms using one offset table per form.
 * CheckDevmode must run first: its DevmodeSizes bound every copy in ConvertDevmode and
 * CopyOverDefaults. ConvertDevmode converts the two names through the caller's TextCodec and
 * copies the identical byte runs around them. It then moves the private part to the converted
 * public size and rewrites dmSize there.
 */
#include "devmode_forms.h"

#include <algorithm>
#include <cstring>

#include "byteorder.h"
#include "devmode_layout.h"

namespace shim {

namespace {

namespace layout = devmode_layout;

// Byte offsets of one form: the dmSize and dmDriverExtra words, the smallest accepted public size,
// and where the form name starts and where the field after it begins.
struct FormLayout {
  uint32_t size_word;
  uint32_t extra_word;
  uint32_t min_size;
  uint32_t form_name;
  uint32_t after_form_name;
};

FormLayout LayoutOf(DevmodeForm form) {
  if (form == DevmodeForm::kWide) {
    return {layout::kSize, layout::kDriverExtra, kWideMinSize, kWideFormName, kWideAfterFormName};
  }
  return {layout::kAnsiSize, layout::kAnsiDriverExtra, kAnsiMinSize, kAnsiFormName,
          kAnsiAfterFormName};
}

// A name of up to 32 units at `in` (UTF-16 little-endian bytes or ANSI
// bytes), converted into the zero-filled field at `out`.
void WidenName(const uint8_t* in, uint8_t* out, const TextCodec& codec) {
  const char* text = reinterpret_cast<const char*>(in);
  // strnlen stops at 32 bytes, so a name filling its field without a terminator is still read
  // whole.
  const size_t length = strnlen(text, kNameUnits);
  char16_t units[kNameUnits] = {};
  const size_t count = std::min<size_t>(codec.Widen(text, length, units, kNameUnits), kNameUnits);
  // The whole 64-byte field is zeroed first, which pads a short name; a full 32-unit name is left
  // without a terminator.
  std::memset(out, 0, 2 * kNameUnits);
  for (size_t i = 0; i < count; ++i) bytes::Store16(out + 2 * i, units[i]);
}

void NarrowName(const uint8_t* in, uint8_t* out, const TextCodec& codec) {
  char16_t units[kNameUnits];
  size_t length = 0;
  while (length < kNameUnits && (units[length] = bytes::Load16(in + 2 * length)) != 0) ++length;
  char text[kNameUnits] = {};
  const size_t count = std::min<size_t>(codec.Narrow(units, length, text, kNameUnits), kNameUnits);
  std::memset(out, 0, kNameUnits);
  // Only the count bytes the codec produced are copied into the zeroed 32-byte field.
  std::memcpy(out, text, count);
}

}  // namespace

std::optional<DevmodeSizes> CheckDevmode(const uint8_t* devmode, size_t available,
                                         DevmodeForm form) {
  const FormLayout f = LayoutOf(form);
  // The buffer must reach past the dmDriverExtra word, which lies behind dmSize.
  if (devmode == nullptr || available < f.extra_word + 2) return std::nullopt;
  DevmodeSizes sizes;
  sizes.public_size = bytes::Load16(devmode + f.size_word);
  sizes.driver_extra = bytes::Load16(devmode + f.extra_word);
  if (sizes.public_size < f.min_size) return std::nullopt;
  // A dmSize equal to the form name's offset (wide 102) passes as a devmode without a form name;
  // wide 120 ends inside the name and fails.
  if (sizes.public_size > f.form_name && sizes.public_size < f.after_form_name) return std::nullopt;
  // With kUnknownSize this check passes for any sum of two 16-bit words.
  if (sizes.total() > available) return std::nullopt;
  return sizes;
}

uint32_t ConvertedPublicSize(uint32_t public_size, DevmodeForm from) {
  const FormLayout f = LayoutOf(from);
  // Wide 220 becomes ANSI 156. Wide 102, which has no form name, loses only the device name's 32
  // bytes and becomes 70. ANSI 102 becomes wide 166.
  const uint32_t growth = public_size >= f.after_form_name ? kWideGrowth : kWideGrowth / 2;
  return from == DevmodeForm::kWide ? public_size - growth : public_size + growth;
}

size_t ConvertDevmode(const uint8_t* in, const DevmodeSizes& sizes, DevmodeForm from,
                      uint8_t* out, size_t out_size, const TextCodec& codec) {
  const DevmodeForm to = from == DevmodeForm::kWide ? DevmodeForm::kAnsi : DevmodeForm::kWide;
  const FormLayout src = LayoutOf(from);
  const FormLayout dst = LayoutOf(to);
  const uint32_t out_public = ConvertedPublicSize(sizes.public_size, from);
  const size_t total = size_t(out_public) + sizes.driver_extra;
  // Only widening can pass 16 bits, e.g. ANSI 0xFFF0 plus 64 gives 0x10030.
  if (out == nullptr || total > out_size || out_public > 0xFFFF) return 0;
  const bool has_form_name = sizes.public_size >= src.after_form_name;
  auto name = [&](uint32_t in_at, uint32_t out_at) {
    if (from == DevmodeForm::kWide) {
      NarrowName(in + in_at, out + out_at, codec);
    } else {
      WidenName(in + in_at, out + out_at, codec);
    }
  };
  // The device name, then the fields up to the form name (or the end of a
  // devmode without one).
  name(0, 0);
  const uint32_t in_fields = (from == DevmodeForm::kWide ? 2 : 1) * kNameUnits;
  const uint32_t out_fields = (to == DevmodeForm::kWide ? 2 : 1) * kNameUnits;
  const uint32_t fields_end = has_form_name ? src.form_name : sizes.public_size;
  // From wide 220 this moves bytes 64–102 to 32–70, carrying dmDriverExtra along. dmSize is copied
  // too and overwritten below.
  std::memcpy(out + out_fields, in + in_fields, fields_end - in_fields);
  if (has_form_name) {
    name(src.form_name, dst.form_name);
    std::memcpy(out + dst.after_form_name, in + src.after_form_name,
                sizes.public_size - src.after_form_name);
  }
  // The private part moves unchanged to the new end of the public part.
  std::memcpy(out + out_public, in + sizes.public_size, sizes.driver_extra);
  bytes::Store16(out + dst.size_word, static_cast<uint16_t>(out_public));
  return total;
}

void CopyOverDefaults(const uint8_t* in, const DevmodeSizes& in_sizes, uint8_t* target,
                      const DevmodeSizes& target_sizes, DevmodeForm form) {
  const uint32_t words_at = LayoutOf(form).size_word;  // dmSize, then dmDriverExtra
  uint8_t size_words[4];
  // dmSize and dmDriverExtra are adjacent, so saving these 4 bytes and restoring them after the
  // copies keeps the target's own sizes.
  std::memcpy(size_words, target + words_at, sizeof size_words);
  // memmove tolerates an input that overlaps the target.
  std::memmove(target, in, std::min(in_sizes.public_size, target_sizes.public_size));
  std::memmove(target + target_sizes.public_size, in + in_sizes.public_size,
               std::min(in_sizes.driver_extra, target_sizes.driver_extra));
  std::memcpy(target + words_at, size_words, sizeof size_words);
}

}  // namespace shim
