/*
 * Tests the portable part of the installed-options query with tables of cases run in a loop. It
 * covers which channel a port kind and its attributes select, how a "@PJL INFO CONFIG" reply
 * parses into an option mask, and how a reported mask merges into the stored one. Each failure
 * message carries the case's inputs or its reason.
 */
#include "installed_options_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace options_query;

// IPP and SMB pick TCP even with attributes 0. USB, TCP/IP, LPR and Helix pick the spooler only
// with 0x800 set. LPT and an unknown port are never asked.
TEST(InstalledOptionsQuery, ChannelFromPortKindAndBidi) {
  const struct {
    connection::PortKind kind;
    uint32_t attributes;
    Channel channel;
  } cases[] = {
      {connection::kPortUsb, 0x800, Channel::kSpooler},
      {connection::kPortUsb, 0x000, Channel::kNone},  // a USB queue without bidi is never asked
      {connection::kPortTcpip, 0x800, Channel::kSpooler},
      {connection::kPortTcpip, 0x840, Channel::kSpooler},
      {connection::kPortTcpip, 0x000, Channel::kNone},
      {connection::kPortLpr, 0x800, Channel::kSpooler},
      {connection::kPortHelix, 0x800, Channel::kSpooler},
      {connection::kPortSmb, 0x000, Channel::kTcp},  // SMB and IPP need no bidi
      {connection::kPortIpp, 0x000, Channel::kTcp},
      {connection::kPortLpt, 0x800, Channel::kNone},
      {connection::kPortNone, 0x800, Channel::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseChannel(c.kind, c.attributes), c.channel) << c.kind << " " << c.attributes;
  }
}

// The masks follow from the cases: base 0x01, TRAY2 0x04, TRAY3 0x08 and DUPLEX 0x80. So tray 2
// and duplex give 0x01|0x04|0x80 = 0x85. Only lines between the header and the next form feed
// count, and a reply lacking either yields nullopt.
TEST(InstalledOptionsQuery, ReplyParse) {
  const struct {
    const char* why;
    std::string reply;
    std::optional<uint32_t> options;
  } cases[] = {
      {"tray 2 and duplex", "@PJL INFO CONFIG\r\nTRAY2=INSTALLED\r\nDUPLEX=INSTALLED\r\n\f", 0x85u},
      {"all three", "@PJL INFO CONFIG\nTRAY3=INSTALLED\nTRAY2=INSTALLED\nDUPLEX=INSTALLED\f", 0x8Du},
      {"nothing installed", "@PJL INFO CONFIG\r\nTRAY2=NOT INSTALLED\r\n\f", 0x01u},
      {"text after the form feed is ignored", "@PJL INFO CONFIG\nTRAY2=INSTALLED\f\nTRAY3=INSTALLED\f",
       0x05u},
      {"text before the header is ignored", "DUPLEX=INSTALLED\n@PJL INFO CONFIG\n\f", 0x01u},
      {"no form feed", "@PJL INFO CONFIG\nTRAY2=INSTALLED\n", std::nullopt},
      {"no header", "@PJL INFO STATUS\nTRAY2=INSTALLED\f", std::nullopt},
      {"a form feed only before the header", "\f@PJL INFO CONFIG\nTRAY2=INSTALLED", std::nullopt},
      {"the header cut short at the end", "@PJL INFO CONF", std::nullopt},
      {"empty", "", std::nullopt},
      {"NULs inside the reply do not end it", std::string("@PJL INFO CONFIG\n\0TRAY3=INSTALLED\f", 34),
       0x09u},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseConfigReply(c.reply), c.options) << c.why;
}

// Only the bits a reply speaks for are replaced. Stored 0x31 with reported 0x05 keeps 0x30 and
// gains 0x04, giving 0x35. Asking is required only when a bit is lost, as in 0x85 to 0x81; gains
// change the mask silently.
TEST(InstalledOptionsQuery, MergeReplacesOnlyReportedBits) {
  const struct {
    const char* why;
    uint32_t stored, reported;
    Merge merge;
  } cases[] = {
      {"a duplex unit added: no question", 0x01, 0x81, {0x81, true, false}},
      {"tray 2 removed: ask first", 0x85, 0x81, {0x81, true, true}},
      {"same options", 0x85, 0x85, {0x85, false, false}},
      {"options the reply does not speak for stay", 0x31, 0x05, {0x35, true, false}},
      {"the base bit comes back", 0x04, 0x05, {0x05, true, false}},
      {"everything removed", 0x8D, 0x01, {0x01, true, true}},
  };
  for (const auto& c : cases) {
    const Merge m = MergeReported(c.stored, c.reported);
    EXPECT_EQ(m.options, c.merge.options) << c.why;
    EXPECT_EQ(m.changed, c.merge.changed) << c.why;
    EXPECT_EQ(m.ask_before_reset, c.merge.ask_before_reset) << c.why;
  }
}

}  // namespace
