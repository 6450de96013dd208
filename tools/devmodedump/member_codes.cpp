/*
 * Names the codes that devmode members hold, for the dump. Each kCodes entry ties a member name to
 * a list of single-bit names, a list of whole-value names, an optional label for an unnamed
 * remainder, and a secret flag. FindMemberCodes finds an entry by exact name. DescribeValue turns
 * a value into comma-separated quoted names: it removes the named bits first, then matches what is
 * left as a whole value or prints it under the remainder label.
 */
#include "member_codes.h"

#include <cstdio>

#include "devmode_layout.h"

namespace devmodedump {

namespace {

namespace L = devmode_layout;

// Used as a value table: a value table names the whole value that remains after any bit table has
// removed its bits.
constexpr CodeName kOrientation[] = {{1, "portrait"}, {2, "landscape"}};
// Only these two paper codes are named; any other paper size prints as its number alone.
constexpr CodeName kPaperSize[] = {{L::kPaperLetter, "Letter"}, {L::kPaperA4, "A4"}};
constexpr CodeName kColor[] = {{L::kColorNone, "device without colour"},
                               {L::kColorMonochrome, "monochrome"},
                               {L::kColorColor, "colour"}};
// The public dmDuplex codes; mdmDuplexMode has its own table below.
constexpr CodeName kDmDuplex[] = {{1, "simplex"}, {2, "long edge"}, {3, "short edge"}};
// Only these three quality codes are named; any other value prints as a bare number.
constexpr CodeName kPrintQuality[] = {
    {600, "600 x 600"}, {1200, "1200 x 600"}, {2400, "2400 x 600"}};
// Shared by MediaType and mdmFirstPageMedia.
constexpr CodeName kMedia[] = {{L::kMediaPlain, "plain"},
                               {L::kMediaRecycled, "recycled"},
                               {L::kMediaThick, "thick stock"},
                               {L::kMediaGlossy, "glossy"},
                               {L::kMediaTransparency, "transparency"},
                               {L::kMediaEnvelope, "envelope"},
                               {L::kMediaLetterhead, "letterhead"},
                               {L::kMediaPostcard, "postcard"},
                               {L::kMediaLabels, "labels"}};
// Shared by ColorMatching, mdmCollate and mdmSorting, so any value other than 0 or 1 gets no name.
constexpr CodeName kOffOn[] = {{0, "off"}, {1, "on"}};
constexpr CodeName kDriverFlags[] = {{L::kFlagMonochrome, "monochrome"},
                                     {L::kFlagTextColorsUnchanged, "text colours unchanged"},
                                     {L::kFlagTextThresholdWhite, "text threshold white"},
                                     {L::kFlagGeometricWide, "geometric wide lines"}};
// Used as a bit table: each code is tested as a mask against the value, and every match is listed.
constexpr CodeName kNUpMode[] = {{L::kNUpModeOrderRight, "order/binding bit 0"},
                                 {L::kNUpModeBookletSide, "binding bit 1"},
                                 {L::kNUpModeOrderVertical, "vertical order"},
                                 {L::kNUpModeScaled, "scaled"}};
// Only 100 is named, e.g. Scale 75 prints as 75 with no meaning.
constexpr CodeName kScale[] = {{100, "none"}};
constexpr CodeName kInstalledOptions[] = {{L::kOptionTray2, "tray 2"},
                                          {L::kOptionTray3, "tray 3"},
                                          {L::kOptionTray4, "tray 4"},
                                          {L::kOptionDuplexUnit, "duplex unit"},
                                          {L::kOptionMailbox10, "10-bin mailbox"},
                                          {L::kOptionLargeCassette, "large capacity cassette"},
                                          {L::kOptionMultiStaple, "multi-staple finisher"},
                                          {L::kOptionSingleStaple, "single-staple finisher"},
                                          {L::kOptionTwoTierCabinet, "two-tier cabinet"}};
constexpr CodeName kFirstPage[] = {{L::kFirstPageOtherSource, "first page from another source"}};
// mdmNupStyle uses both this table and the next. The border bit is named and removed first, and
// what remains is matched against the order codes, so a value with the border bit plus an order
// code lists "border lines" and then that order.
constexpr CodeName kNupStyleBits[] = {{L::kNupStyleBorder, "border lines"}};
constexpr CodeName kNupStyleOrder[] = {{L::kNupStyleHorizontalAscending, "horizontal ascending"},
                                       {L::kNupStyleHorizontalDescending, "horizontal descending"},
                                       {L::kNupStyleVerticalAscending, "vertical ascending"},
                                       {L::kNupStyleVerticalDescending, "vertical descending"}};
constexpr CodeName kFitToPaper[] = {{0, "off"}, {1, "fit to paper"}};
// Shared by mdmWatermark and mdmOverlay: only zero is named, so any chosen number prints bare.
constexpr CodeName kZeroIsNone[] = {{0, "none"}};
constexpr CodeName kWatermarkMode[] = {{L::kWatermarkFirstPageOnly, "first page only"},
                                       {L::kWatermarkBackground, "in background"},
                                       {L::kWatermarkForeground, "not in background"}};
// Matched as whole values, so a code outside these five gets no name.
constexpr CodeName kDuplexMode[] = {{L::kDuplexOff, "off"},
                                    {L::kDuplexLongEdge, "long-edge binding"},
                                    {L::kDuplexShortEdge, "short-edge binding"},
                                    {L::kDuplexBookletLeft, "booklet bound left"},
                                    {L::kDuplexBookletRight, "booklet bound right"}};
constexpr CodeName kHolePunch[] = {{L::kHolePunchOff, "off"},
                                   {L::kHolePunchShortEdge, "short edge"},
                                   {L::kHolePunchLongEdge, "long edge"}};
constexpr CodeName kStaple[] = {{L::kStapleOff, "off"},
                                {L::kStapleCorner, "corner"},
                                {L::kStapleShortEdge, "short edge"},
                                {L::kStapleLongEdge, "long edge"}};
// Matched as whole values, so only these ten exact masks are named, e.g. 0x7FC gives "bins 2-10".
// A mask not in the list prints as its number alone.
constexpr CodeName kMailBinAssign[] = {
    {0x7FC, "bins 2-10"},   {0x7F8, "bins 3-10"}, {0x7F0, "bins 4-10"}, {0x7E0, "bins 5-10"},
    {0x7C0, "bins 6-10"},   {0x780, "bins 7-10"}, {0x700, "bins 8-10"}, {0x600, "bins 9-10"},
    {0x400, "bin 10 only"}, {0, "none"}};
constexpr CodeName kOutBin[] = {{L::kOutBinTopTray, "top output tray"},
                                {L::kOutBinTopOffsetTray, "top offset tray"},
                                {L::kOutBinElevatorTray, "elevator tray"},
                                {L::kOutBinMailBin1, "mail bin 1"},
                                {L::kOutBinSorter, "sorter"}};
constexpr CodeName kMailBins[] = {{L::kMailBinsSorter, "sorter"}};
constexpr CodeName kCompress[] = {{L::kCompressHighQuality, "high quality"},
                                  {L::kCompressHighSpeed, "high speed"}};
constexpr CodeName kColorMatching[] = {{L::kColorMatchingOff, "off"}, {L::kColorMatchingOn, "on"}};
constexpr CodeName kFolding[] = {{L::kFoldingOff, "off"},        {L::kFoldingCrease, "crease"},
                                 {L::kFoldingHalf, "half fold"}, {L::kFoldingZ, "Z-fold"},
                                 {L::kFoldingZA4, "Z-fold A4"},  {L::kFoldingZB5, "Z-fold B5"}};
// Values other than these six print bare.
constexpr CodeName kNup[] = {{0, "off"},
                             {2, "2 pages per sheet"},
                             {4, "4 pages per sheet"},
                             {6, "6 pages per sheet"},
                             {9, "9 pages per sheet"},
                             {16, "16 pages per sheet"}};
// mdmOutputPaper names its on bit, then prints whatever is left under "paper code". With the on
// bit set and a rest of 9, the result is "output size on", "paper code 9". A rest of 0 still
// prints "paper code 0".
constexpr CodeName kOutputPaper[] = {{L::kOutputPaperOn, "output size on"}};
constexpr CodeName kCoverPage[] = {{L::kCoverFront, "front cover"},
                                   {L::kCoverFrontPrinted, "front cover printed"},
                                   {L::kCoverBack, "back cover"},
                                   {L::kCoverBackPrinted, "back cover printed"}};
constexpr CodeName kInterleave[] = {{L::kInterleaveOn, "interleave sheets"},
                                    {L::kInterleavePrinted, "interleave sheets printed"}};
constexpr CodeName kSecurity[] = {{L::kSecurityAccount, "account"},
                                  {L::kSecurityLockJob, "lock job"}};
constexpr CodeName kDistribution[] = {
    {L::kDistributionOn, "numbering on"},      {L::kDistributionFirstPage, "first page only"},
    {L::kDistributionEveryPage, "every page"}, {L::kDistributionDarker, "darker"},
    {L::kDistributionMedium, "medium"},        {L::kDistributionLighter, "lighter"}};
constexpr CodeName kOtherSettings[] = {{L::kOtherProofPrint, "proof print"},
                                       {L::kOtherLineArt, "line art"},
                                       {L::kOtherTransmitOnce, "transmit once"},
                                       {L::kOtherColorJob, "colour job"},
                                       {L::kOtherAutoConfig, "automatic configuration"},
                                       {L::kOtherAllPaperSizes, "all paper sizes"},
                                       {L::kOtherRotate180, "rotate 180 degrees"},
                                       {L::kOtherImageShift, "image shifting on"}};
constexpr CodeName kOverlayMode[] = {{L::kOverlayFirstPageOnly, "first page only"}};

// One entry per member, keyed by its directory name: member, bit names, value names, remainder
// label, secret. The two secret entries carry no names, and Describe prints them only as set or
// none.
constexpr MemberCodes kCodes[] = {
    {"dmOrientation", {}, kOrientation, nullptr, false},
    {"dmPaperSize", {}, kPaperSize, nullptr, false},
    {"dmColor", {}, kColor, nullptr, false},
    {"dmDuplex", {}, kDmDuplex, nullptr, false},
    {"dmPrintQuality", {}, kPrintQuality, nullptr, false},
    {"MediaType", {}, kMedia, nullptr, false},
    {"mdmFirstPageMedia", {}, kMedia, nullptr, false},
    {"fsCdBitFlags", kDriverFlags, {}, nullptr, false},
    {"ColorMatching", {}, kOffOn, nullptr, false},
    {"nUpMode", kNUpMode, {}, nullptr, false},
    {"Scale", {}, kScale, nullptr, false},
    {"mdmInstalledOptions", kInstalledOptions, {}, nullptr, false},
    {"mdmFirstPage", kFirstPage, {}, nullptr, false},
    {"mdmNupStyle", kNupStyleBits, kNupStyleOrder, nullptr, false},
    {"mdmFitToPaper", {}, kFitToPaper, nullptr, false},
    {"mdmWatermark", {}, kZeroIsNone, nullptr, false},
    {"mdmWatermarkMode", kWatermarkMode, {}, nullptr, false},
    {"mdmDuplexMode", {}, kDuplexMode, nullptr, false},
    {"mdmHolePunch", {}, kHolePunch, nullptr, false},
    {"mdmStaple", {}, kStaple, nullptr, false},
    {"mdmMailBinAssign", {}, kMailBinAssign, nullptr, false},
    {"mdmOutBin", {}, kOutBin, nullptr, false},
    {"mdmMailBins", {}, kMailBins, nullptr, false},
    {"mdmCompressMethod", {}, kCompress, nullptr, false},
    {"mdmCollate", {}, kOffOn, nullptr, false},
    {"mdmColorMatching", {}, kColorMatching, nullptr, false},
    {"mdmFolding", {}, kFolding, nullptr, false},
    {"mdmNup", {}, kNup, nullptr, false},
    {"mdmOutputPaper", kOutputPaper, {}, "paper code", false},
    {"mdmCoverPage", kCoverPage, {}, nullptr, false},
    {"mdmInterleave", kInterleave, {}, nullptr, false},
    {"mdmSecurity", kSecurity, {}, nullptr, false},
    {"mdmAccessNumber", {}, {}, nullptr, true},
    {"mdmJobPassword", {}, {}, nullptr, true},
    {"mdmDistribution", kDistribution, {}, nullptr, false},
    {"mdmSorting", {}, kOffOn, nullptr, false},
    {"mdmOtherSettings", kOtherSettings, {}, nullptr, false},
    {"mdmOverlay", {}, kZeroIsNone, nullptr, false},
    {"mdmOverlayMode", kOverlayMode, {}, nullptr, false},
};

// Adds one quoted name, with a comma and space before every name but the first.
void Append(std::string* out, const char* text) {
  if (!out->empty()) *out += ", ";
  *out += '"';
  *out += text;
  *out += '"';
}

}  // namespace

// A linear search by exact name. It returns nullptr when the member has no entry, and Describe
// then prints only the number.
const MemberCodes* FindMemberCodes(std::string_view member) {
  for (const MemberCodes& c : kCodes) {
    if (member == c.member) return &c;
  }
  return nullptr;
}

// Each named bit found in `value` is listed and cleared from `rest`. Bits are tested against the
// original value, not `rest`, so two overlapping bit codes can both be listed.
std::string DescribeValue(const MemberCodes& codes, uint32_t value) {
  std::string out;
  uint32_t rest = value;
  for (const CodeName& bit : codes.bits) {
    if (value & bit.code) {
      Append(&out, bit.text);
      rest &= ~bit.code;
    }
  }
  // Without a value table a bit set has nothing left to explain when every
  // set bit is named; with one, the rest is a value in its own right.
  if (codes.values.empty() && codes.remainder == nullptr) {
    // When only bits are named, any bit no entry names is reported in hex after the named ones. An
    // entry with no tables at all returns empty.
    if (rest != 0 && !codes.bits.empty()) {
      char text[40];
      std::snprintf(text, sizeof text, "unnamed bits 0x%X", rest);
      Append(&out, text);
    }
    return out;
  }
  // The whole of `rest` must equal a value code, e.g. dmOrientation 2 gives "landscape" and 3
  // gives nothing.
  for (const CodeName& v : codes.values) {
    if (rest == v.code) {
      Append(&out, v.text);
      return out;
    }
  }
  // With a remainder label and no matching value, `rest` is printed under that label even when it
  // is 0.
  if (codes.remainder != nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %u", codes.remainder, rest);
    Append(&out, text);
  }
  return out;
}

}  // namespace devmodedump
