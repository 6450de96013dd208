// The devmode a device context is created with: the ANSI devmode the
// device-module core has appended its information block to, made ready for
// the graphics driver.
//
// The conversion works in one buffer of CDDM_DEVMODE_BUFFER (16 KiB) bytes:
//
//   [public part: dmSize][private part: dmDriverExtra][information block]
//
// The core is told nothing about the buffer, so before it is called the
// devmode and the largest block this DLL accepts must fit. Behind the call
// the block's length (its second 32-bit word) is checked against what is
// left of the buffer and against the 16-bit dmDriverExtra it will be added
// to. Then the private part's own length word (devmode_layout.h: x64 0x174,
// i386 0x178) gets the old dmDriverExtra, so the graphics driver can tell
// the private part from the block, and dmDriverExtra grows by the block.
// A private part too short to hold its own length word cannot carry the
// block behind it and is refused before the core is called.
//
// Portable C++ with no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "devmode_forms.h"

namespace shim {

inline constexpr size_t kConversionBuffer = 16384;
// The largest information block accepted from the core.
inline constexpr uint32_t kLargestInfoBlock = 0x1000;
// The smallest: its version and length words.
inline constexpr uint32_t kSmallestInfoBlock = 8;

// Whether an ANSI devmode of these sizes, with its private length word at
// `private_length_at`, may be handed to the core in the conversion buffer.
bool RoomForInfoBlock(const DevmodeSizes& ansi, uint32_t private_length_at);

// Finishes the ANSI devmode at `devmode` (in a buffer of `buffer_size`
// bytes) once the core has appended the block: checks the block's length,
// writes `trace_flags` into the block when given and the block holds that
// word, stores the old dmDriverExtra in the private length word and adds
// the block to dmDriverExtra. Returns the devmode's new sizes, or nothing
// (the devmode unchanged) when the block's length does not fit.
std::optional<DevmodeSizes> FinishInfoBlock(uint8_t* devmode, size_t buffer_size,
                                            std::optional<uint32_t> trace_flags,
                                            uint32_t private_length_at);

}  // namespace shim
