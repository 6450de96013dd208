// How a printer queue's port is reached, worked out from the port's name.
//
// Local ports (LPTn, USBnnn) go through the spooler; the network kinds are
// found in the port monitors' registry keys (address_resolution.h) or read
// from the name itself (SMB shares and IPP URLs). This file holds the text
// rules; it is portable and has no windows.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace connection {

enum PortKind : uint32_t {
  kPortNone = 0,
  kPortLpt = 1,    // "LPT" and a digit
  kPortUsb = 2,    // "USB" and three digits
  kPortTcpip = 3,  // Standard TCP/IP Port or the vendor's port monitor, or a direct address
  kPortLpr = 4,    // LPR Port
  kPortSmb = 5,    // \\host\...SMB_PRI1
  kPortIpp = 6,    // http://host[:port]/ipp or /ipp.cgi
  kPortHelix = 7,  // Helix Port+
};

// Kinds 3 to 7 are reached over TCP; the others through the spooler.
bool IsNetworkKind(PortKind kind);

// kPortLpt for a name longer than three characters that starts with "LPT"
// and a digit, kPortUsb for one that starts with "USB" and three digits
// (both case-sensitive), kPortNone otherwise.
PortKind ClassifyLocalPort(std::string_view port);

// The part of a port name before its first comma. A pooled queue lists
// several ports separated by commas; the first one is looked up.
std::string_view FirstPortName(std::string_view port);

// The host of an SMB port name: the name must be longer than "SMB_PRI1" and
// end with it (any case); leading backslashes are skipped and the host runs
// to the next backslash. Empty when the name is not of that form.
std::string_view SmbHost(std::string_view port);

// The host of an IPP port name: "http://" (any case), the host up to the
// first '/' or ':', and then, past the first '/' after it, exactly "ipp" or
// "ipp.cgi" (any case). Empty when the name is not of that form.
std::string_view IppHost(std::string_view port);

// Compares ASCII texts ignoring the case of the 26 Latin letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace connection
