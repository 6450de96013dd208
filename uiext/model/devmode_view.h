// Bounded access to the members of an ANSI devmode.
//
// The extension works on the ANSI devmode (DEVMODEA): a public part of
// dmSize bytes, then the private part of the settings model. Offsets of the
// private part (devmode_layout.h) are relative to devmode + dmSize. A
// devmode comes from applications, files and the core alike, so nothing is
// assumed about its lengths:
//
//   - the public part is min(dmSize, buffer) bytes; dmSize and
//     dmDriverExtra themselves need the first 40 bytes (72 in the wide
//     form), and a dmSize below that makes the devmode invalid (its private
//     part would overlap them);
//   - the private part starts at dmSize and is min(dmDriverExtra, what the
//     buffer holds behind dmSize) bytes;
//   - the private part's own length word (at 0x174 in the x64 build) further
//     narrows it when it is plausible: at least its own end and no larger
//     than the bytes above. dmDriverExtra also covers the information block
//     that the core appends behind the private part; the length word is what
//     tells the two apart. A word of 0 or past the bytes above (a devmode the
//     core never stamped, or a garbled one) is ignored.
//
// A member that does not lie wholly inside its part is absent: it reads as
// nothing and is never written. No access reaches past the buffer.
//
// The same view reads the wide form (DEVMODEW) that the graphics driver and
// the spooler's GetPrinterW hand out: public offsets are still given in ANSI
// terms and are moved past the wider device and form names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace settings {

enum class DevmodeForm { kAnsi, kWide };

// Where an ANSI public offset lies in the given form.
uint32_t PublicOffset(DevmodeForm form, uint32_t ansi_offset);

class DevmodeView {
 public:
  DevmodeView() = default;
  DevmodeView(uint8_t* data, size_t size, DevmodeForm form = DevmodeForm::kAnsi);

  // True when dmSize and dmDriverExtra could be read and dmSize covers them.
  bool valid() const { return data_ != nullptr; }
  DevmodeForm form() const { return form_; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint32_t public_size() const { return public_size_; }
  uint32_t private_size() const { return private_size_; }

  // The bytes [offset, offset + length) of a part, or nullptr when they do
  // not lie wholly inside it. Public offsets are ANSI offsets.
  uint8_t* Public(uint32_t offset, uint32_t length) const;
  uint8_t* Private(uint32_t offset, uint32_t length) const;

  std::optional<int16_t> Public16(uint32_t offset) const;
  bool SetPublic16(uint32_t offset, int16_t value) const;
  std::optional<uint32_t> Private32(uint32_t offset) const;
  bool SetPrivate32(uint32_t offset, uint32_t value) const;

 private:
  DevmodeForm form_ = DevmodeForm::kAnsi;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint32_t public_size_ = 0;
  uint32_t private_size_ = 0;
};

}  // namespace settings
