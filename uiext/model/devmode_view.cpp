/*
 * Turns an ANSI or wide devmode buffer into a bounds-checked view. The constructor fixes the sizes
 * of the public and private parts once, from dmSize, dmDriverExtra and the private length word.
 * Every accessor then goes through Public or Private, which refuse any span not wholly inside its
 * part, and PublicOffset lets the same ANSI member offsets serve both forms.
 */
#include "devmode_view.h"

#include "byteorder.h"
#include "devmode_layout.h"

namespace settings {

namespace layout = devmode_layout;

namespace {

// The ANSI form's dmFormName and the fields behind it.
constexpr uint32_t kAnsiFormName = 70;
constexpr uint32_t kAnsiBehindFormName = kAnsiFormName + 32;

}  // namespace

uint32_t PublicOffset(DevmodeForm form, uint32_t ansi_offset) {
  if (form == DevmodeForm::kAnsi || ansi_offset < layout::kAnsiDeviceNameBytes) return ansi_offset;
  // dmFormName starts at 70, so it and every member from the end of dmDeviceName up to offset 101
  // move by one shift for the wider device name; later members move twice.
  if (ansi_offset < kAnsiBehindFormName) return ansi_offset + layout::kWideShift;
  return ansi_offset + 2 * layout::kWideShift;
}

DevmodeView::DevmodeView(uint8_t* data, size_t size, DevmodeForm form) {
  const uint32_t size_field = PublicOffset(form, layout::kAnsiSize);
  const uint32_t extra_field = PublicOffset(form, layout::kAnsiDriverExtra);
  const uint32_t header_end = extra_field + 2;
  // Each early return leaves data_ null, so valid() is false and every accessor yields nothing.
  if (data == nullptr || size < header_end) return;
  const uint32_t dm_size = bytes::Load16(data + size_field);
  const uint32_t extra = bytes::Load16(data + extra_field);
  // A dmSize that does not even cover the two length fields would put the
  // private part on top of the public one.
  if (dm_size < header_end) return;
  form_ = form;
  data_ = data;
  size_ = size;
  public_size_ = dm_size < size ? dm_size : static_cast<uint32_t>(size);
  if (dm_size >= size) return;
  const size_t behind = size - dm_size;
  uint32_t private_size = extra < behind ? extra : static_cast<uint32_t>(behind);
  const uint32_t word_end = layout::kPrivLength + 4;
  if (private_size >= word_end) {
    const uint32_t stamped = bytes::Load32(data + dm_size + layout::kPrivLength);
    // Example: a 1000-byte buffer with dmSize 220 and dmDriverExtra 800 gives 780 private bytes; a
    // stamped length of 500 narrows that to 500, while 0 or 900 leaves 780.
    if (stamped >= word_end && stamped <= private_size) private_size = stamped;
  }
  private_size_ = private_size;
}

uint8_t* DevmodeView::Public(uint32_t ansi_offset, uint32_t length) const {
  const uint32_t offset = PublicOffset(form_, ansi_offset);
  // Comparing length with public_size_ - offset only after offset <= public_size_ holds avoids the
  // wraparound that offset + length could give.
  if (data_ == nullptr || offset > public_size_ || length > public_size_ - offset) return nullptr;
  return data_ + offset;
}

uint8_t* DevmodeView::Private(uint32_t offset, uint32_t length) const {
  if (data_ == nullptr || offset > private_size_ || length > private_size_ - offset) return nullptr;
  return data_ + public_size_ + offset;
}

std::optional<int16_t> DevmodeView::Public16(uint32_t offset) const {
  const uint8_t* p = Public(offset, 2);
  if (p == nullptr) return std::nullopt;
  return static_cast<int16_t>(bytes::Load16(p));
}

bool DevmodeView::SetPublic16(uint32_t offset, int16_t value) const {
  uint8_t* p = Public(offset, 2);
  if (p == nullptr) return false;
  bytes::Store16(p, static_cast<uint16_t>(value));
  return true;
}

std::optional<uint32_t> DevmodeView::Private32(uint32_t offset) const {
  const uint8_t* p = Private(offset, 4);
  if (p == nullptr) return std::nullopt;
  return bytes::Load32(p);
}

bool DevmodeView::SetPrivate32(uint32_t offset, uint32_t value) const {
  uint8_t* p = Private(offset, 4);
  if (p == nullptr) return false;
  bytes::Store32(p, value);
  return true;
}

}  // namespace settings
