/*
 * Keeps the settings extension's members, the core's private members and the public devmode fields
 * consistent with each other, editing the context's devmode in place. Most entry points first
 * require HoldsSettings, then wrap the devmode in a Members view and run the sync steps picked by
 * the control id, or all of them when full is set. NormaliseSettings does its own normalising and
 * then hands the same arguments to SyncCoreFields. Several steps write the core's N-up count, so
 * their order decides which value stays. SyncCoreFields and StartSheet also refresh
 * context.overlay_path through LookUpOverlayPath.
 */
#include "settings_rules.h"

#include "byteorder.h"
#include "devmode_layout.h"
#include "member_directory.h"

namespace settings {

namespace {

namespace L = devmode_layout;

// The rules' view of a devmode already checked by HoldsSettings: every
// member they touch is present, so reads and writes need no per-member test.
class Members {
 public:
  explicit Members(const DevmodeView& devmode) : devmode_(devmode) {}
  // An absent member reads as 0 here; after HoldsSettings that fallback is not reached for the
  // members the rules use.
  uint32_t Get(uint32_t offset) const { return devmode_.Private32(offset).value_or(0); }
  int32_t GetSigned(uint32_t offset) const { return static_cast<int32_t>(Get(offset)); }
  void Set(uint32_t offset, uint32_t value) const { devmode_.SetPrivate32(offset, value); }
  // SetBits and ClearBits read the whole word and write it back, so the other bits keep their
  // values.
  void SetBits(uint32_t offset, uint32_t bits) const { Set(offset, Get(offset) | bits); }
  void ClearBits(uint32_t offset, uint32_t bits) const { Set(offset, Get(offset) & ~bits); }
  int16_t Public(uint32_t offset) const { return devmode_.Public16(offset).value_or(0); }
  void SetPublic(uint32_t offset, int16_t value) const { devmode_.SetPublic16(offset, value); }

 private:
  const DevmodeView& devmode_;
};

bool IsBooklet(uint32_t duplex_mode) {
  return duplex_mode == L::kDuplexBookletLeft || duplex_mode == L::kDuplexBookletRight;
}

// The core's N-up count copies mdmNup, and the order bits of the N-up mode are rebuilt from
// mdmNupStyle while the other mode bits are kept.
void SyncNup(const Members& m) {
  m.Set(L::kPrivNUp, m.Get(L::kMdmNup));
  // The order bits are cleared first so that a style bit now off also removes its order; style 3
  // sets both order bits, style 0 leaves neither.
  uint32_t mode = m.Get(L::kPrivNUpMode) & ~L::kNUpModeOrderBits;
  const uint32_t style = m.Get(L::kMdmNupStyle);
  if (style & 0x1) mode |= L::kNUpModeOrderRight;
  if (style & 0x2) mode |= L::kNUpModeOrderVertical;
  m.Set(L::kPrivNUpMode, mode);
}

// Outside a booklet, dmDuplex takes the low 16 bits of mdmDuplexMode and the booklet flag goes
// off. In a booklet, the N-up count is forced to kBookletNUp, dmDuplex becomes the booklet code,
// the flag goes on and the binding-side bit is cleared for left and set for right.
void SyncDuplex(const Members& m) {
  const uint32_t duplex_mode = m.Get(L::kMdmDuplexMode);
  if (!IsBooklet(duplex_mode)) {
    m.Set(L::kPrivNUp, m.Get(L::kMdmNup));
    m.SetPublic(L::kAnsiDuplex, static_cast<int16_t>(duplex_mode & 0xFFFF));
    m.ClearBits(L::kPrivBookletFlags, L::kBookletFlagOn);
    return;
  }
  m.Set(L::kPrivNUp, L::kBookletNUp);
  m.SetPublic(L::kAnsiDuplex, L::kDmDuplexBooklet);
  m.SetBits(L::kPrivBookletFlags, L::kBookletFlagOn);
  // The binding side: bit 0 in portrait, bit 1 in landscape.
  const uint32_t side = m.Public(L::kAnsiOrientation) == L::kOrientationPortrait
                            ? L::kNUpModeOrderRight
                            : L::kNUpModeBookletSide;
  if (duplex_mode == L::kDuplexBookletLeft) {
    m.ClearBits(L::kPrivNUpMode, side);
  } else {
    m.SetBits(L::kPrivNUpMode, side);
  }
}

// Scale, the scaled bit and the driver paper are reset first. Output paper on then sets the scaled
// bit and the paper code, leaving Scale at none; otherwise Scale copies mdmScaleSize.
void SyncScaling(const Members& m, uint32_t control_id) {
  // N-up prints at 100 %: settle the scale before deriving Scale from it,
  // so that Scale and the scaled bit never disagree with mdmScaleSize.
  if (m.Get(L::kMdmNup) != 0) m.Set(L::kMdmScaleSize, L::kScaleNone);
  m.Set(L::kPrivScale, L::kScaleNone);
  m.ClearBits(L::kPrivNUpMode, L::kNUpModeScaled);
  m.Set(L::kPrivDriverPaper, 0);
  const uint32_t output_paper = m.Get(L::kMdmOutputPaper);
  if (output_paper & L::kOutputPaperOn) {
    m.SetBits(L::kPrivNUpMode, L::kNUpModeScaled);
    m.Set(L::kPrivDriverPaper, output_paper & L::kOutputPaperCodeMask);
  } else {
    m.Set(L::kPrivScale, m.Get(L::kMdmScaleSize));
  }
  // A booklet keeps its two pages per sheet whatever mdmNup holds.
  if (control_id == kCtlScaling && !IsBooklet(m.Get(L::kMdmDuplexMode))) {
    m.Set(L::kPrivNUp, m.Get(L::kMdmNup));
  }
  // Any mdmScaleSize other than 0 or none also marks the job as scaled, even when output paper is
  // off.
  const uint32_t scale = m.Get(L::kMdmScaleSize);
  if (scale != 0 && scale != static_cast<uint32_t>(L::kScaleNone)) {
    m.SetBits(L::kPrivNUpMode, L::kNUpModeScaled);
  }
}

// CellSize becomes the index of the resolution list's entry for the job's
// resolution; when the list has no such entry CellSize is left alone.
void SyncResolution(ExtensionContext& context, const Members& m) {
  // The first list entry whose x_dpi equals dmPrintQuality wins; its position becomes CellSize.
  if (context.services.resolutions != nullptr) {
    const int16_t quality = m.Public(L::kAnsiPrintQuality);
    const std::vector<Resolution> list = context.services.resolutions->GetResolutionList();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].x_dpi == quality) {
        m.Set(L::kPrivCellSize, static_cast<uint32_t>(i));
        break;
      }
    }
  }
  // The threshold tables are rewritten whether or not an entry matched.
  if (context.services.halftone != nullptr) {
    context.services.halftone->WriteThresholdTables(context);
  }
}

// When distribution is on, the every-page bit is the inverse of the first-page bit. When it is
// off, every density bit is replaced by medium alone and the other bits stay.
void NormaliseDistribution(const Members& m) {
  uint32_t d = m.Get(L::kMdmDistribution);
  if (d & L::kDistributionOn) {
    if (d & L::kDistributionFirstPage) {
      d &= ~L::kDistributionEveryPage;
    } else {
      d |= L::kDistributionEveryPage;
    }
    // Exactly one density, the darkest chosen; medium when none is.
    if (d & L::kDistributionDarker) {
      d &= ~(L::kDistributionMedium | L::kDistributionLighter);
    } else if (d & L::kDistributionMedium) {
      d &= ~L::kDistributionLighter;
    } else if (!(d & L::kDistributionLighter)) {
      d |= L::kDistributionMedium;
    }
  } else {
    d = (d & ~L::kDistributionDensityMask) | L::kDistributionMedium;
  }
  m.Set(L::kMdmDistribution, d);
}

// code is what mdmOutBin stores and key is what the show-item rule is asked about.
struct OutputBinItem {
  uint32_t code;
  const char* key;
};

// The output combo's bin items, in their order.
constexpr OutputBinItem kOutputBins[] = {
    {L::kOutBinTopTray, "OutBinTopOutput"},     {L::kOutBinTopOffsetTray, "OutBinTopOffset"},
    {L::kOutBinElevatorTray, "OutBinElevator"}, {L::kOutBinMailBin1, "OutBinMailbin1"},
    {L::kOutBinSorter, "OutBinMailbin"},
};

}  // namespace

// The public check spans kAnsiFields through the two bytes of dmTTOption; the private one spans
// the private part from 0 up to kPrivExtensionWordsEnd. Both must be present.
bool HoldsSettings(const DevmodeView& devmode) {
  return devmode.Public(L::kAnsiFields, L::kAnsiTTOption + 2 - L::kAnsiFields) != nullptr &&
         devmode.Private(0, L::kPrivExtensionWordsEnd) != nullptr;
}

// Each missing link (no control table, no record, unknown member, member past the end) yields the
// default, not found with value 0.
ControlSetting ReadControlSetting(const ExtensionContext& context, uint32_t control_id) {
  if (context.services.controls == nullptr) return {};
  const ControlBinding* binding = context.services.controls->FindControl(control_id);
  if (binding == nullptr) return {};
  const std::optional<size_t> index = LookupMember(binding->member);
  if (!index) return {};
  const std::optional<int32_t> value = ReadMember(context.devmode, MemberDirectory()[*index]);
  if (!value) return {};
  if (binding->mask_kind == kMaskBitSet || binding->mask_kind == kMaskValue) {
    // The mask works on the unsigned bits; a stored -1 under mask 0x30 gives 0x30.
    return {true, static_cast<int32_t>(static_cast<uint32_t>(*value) & binding->mask)};
  }
  return {true, *value};
}

// The steps run in a fixed order: the N-up steps before scaling, and halftone selection before
// resolution, so a resolution match decides CellSize over the halftone's.
bool SyncCoreFields(ExtensionContext& context, uint32_t id, bool full) {
  if (!HoldsSettings(context.devmode)) return false;
  const Members m(context.devmode);
  // Adding or removing an option without the 10-mailbox option clears the mailbox assignment and
  // turns sorting off.
  if (id == kCtlAddOption || id == kCtlRemoveOption) {
    if (!(m.Get(L::kMdmInstalledOptions) & L::kOptionMailbox10)) {
      m.Set(L::kMdmMailBinAssign, 0);
      m.Set(L::kMdmSorting, L::kSortingOff);
    }
  }
  if (id == kCtlInstallableOptions || id == kCtlAddOption || id == kCtlRemoveOption ||
      id == kCtlInstalledOptions) {
    // Any change of installed options turns auto-configuration off.
    m.ClearBits(L::kMdmOtherSettings, L::kOtherAutoConfig);
  }
  if (full || id == kCtlNup) SyncNup(m);
  if (full || id == kCtlDuplexBooklet) SyncDuplex(m);
  if (full || id == kCtlOutputSize || id == kCtlOutputPaper || id == kCtlFitToPaper ||
      id == kCtlScaling) {
    SyncScaling(m, id);
  }
  if ((full || id == kCtlHalftone) && context.services.halftone != nullptr) {
    context.services.halftone->SelectHalftone(context);
  }
  if (full || id == kCtlResolution) SyncResolution(context, m);
  if (full || id == kCtlCoverSource) {
    // The back-page source always follows the first-page source.
    m.Set(L::kMdmBackPageSource, m.Get(L::kMdmFirstPageSource));
  }
  // Only the account-check control clears the access number; a full pass leaves it alone.
  if (id == kCtlAccountCheck && !(m.Get(L::kMdmSecurity) & L::kSecurityAccount)) {
    m.Set(L::kMdmAccessNumber, L::kAccessNumberNone);
  }
  if (full || id == kCtlOverlay) LookUpOverlayPath(context);
  return true;
}

// Distribution is normalised and the job password dropped when job locking is off; the result is
// SyncCoreFields', which checks the devmode again.
bool NormaliseSettings(ExtensionContext& context, uint32_t id, bool full) {
  if (!HoldsSettings(context.devmode)) return false;
  const Members m(context.devmode);
  if (full || id == kCtlDensity) NormaliseDistribution(m);
  if (full || id == kCtlLockJob || id == kCtlPassword) {
    if (!(m.Get(L::kMdmSecurity) & L::kSecurityLockJob)) {
      m.Set(L::kMdmJobPassword, static_cast<uint32_t>(L::kJobPasswordNone));
    }
  }
  return SyncCoreFields(context, id, full);
}

void PickDefaultOutputBin(ExtensionContext& context) {
  if (!HoldsSettings(context.devmode)) return;
  const Members m(context.devmode);
  // The array has one slot per table entry, so count can never overrun it.
  uint32_t offered[std::size(kOutputBins)];
  size_t count = 0;
  for (const OutputBinItem& item : kOutputBins) {
    ShowItemRule* rule = context.services.show_items;
    // Without a show-item rule every bin counts as offered.
    if (rule == nullptr || rule->IsItemShown(item.key)) offered[count++] = item.code;
  }
  if (count == 0) return;
  const uint32_t current = m.Get(L::kMdmOutBin);
  // A bin already among the offered ones is kept unchanged.
  for (size_t i = 0; i < count; ++i) {
    if (offered[i] == current) return;
  }
  const bool finisher = m.Get(L::kMdmInstalledOptions) & L::kOptionAnyFinisher;
  // With any finisher installed the elevator tray is chosen; otherwise the first offered bin in
  // table order.
  m.Set(L::kMdmOutBin, finisher ? L::kOutBinElevatorTray : offered[0]);
  if (offered[0] == L::kOutBinSorter) m.Set(L::kMdmMailBins, L::kMailBinsSorter);
}

// The installed options and mailbox assignment are saved first; one absent before the core call is
// not put back.
bool ResetToStandardDefaults(ExtensionContext& context) {
  if (context.services.defaults == nullptr || !context.devmode.valid()) return false;
  const std::optional<uint32_t> options = context.devmode.Private32(L::kMdmInstalledOptions);
  const std::optional<uint32_t> mailboxes = context.devmode.Private32(L::kMdmMailBinAssign);
  if (!context.services.defaults->GetStdDefaults(context.devmode.data(), context.devmode.size())) {
    return false;
  }
  // The core may have rewritten dmSize and dmDriverExtra: locate the parts
  // afresh before putting anything back.
  context.devmode =
      DevmodeView(context.devmode.data(), context.devmode.size(), context.devmode.form());
  if (options) context.devmode.SetPrivate32(L::kMdmInstalledOptions, *options);
  if (mailboxes) context.devmode.SetPrivate32(L::kMdmMailBinAssign, *mailboxes);
  // The colour-job bit is set only when the rebuilt devmode holds mdmOtherSettings.
  if (const std::optional<uint32_t> other = context.devmode.Private32(L::kMdmOtherSettings)) {
    context.devmode.SetPrivate32(L::kMdmOtherSettings, *other | L::kOtherColorJob);
  }
  return true;
}

int16_t DefaultPaperCode(ExtensionContext& context) {
  if (context.services.keys != nullptr) {
    // The key value is read as four bytes and decoded with Load32; 2 gives A4, any other non-zero
    // value Letter, and 0 or a missing key falls through to the profile.
    uint8_t unit[4] = {};
    if (context.services.keys->GetPrinterKeyValue("CustomPaperUnit", KeyKind::kFlag, unit,
                                                  sizeof unit) != 0) {
      const uint32_t value = bytes::Load32(unit);
      if (value != 0) return value == 2 ? L::kPaperA4 : L::kPaperLetter;
    }
  }
  int32_t country = 0;
  int32_t measure = 1;
  if (context.services.profile != nullptr) {
    country = context.services.profile->GetProfileInt("intl", "iCountry", 0);
    measure = context.services.profile->GetProfileInt("intl", "iMeasure", 1);
  }
  // Without a profile the defaults 0 and 1 give Letter. A profile with iMeasure 0 gives A4 unless
  // iCountry is 2.
  return country != 2 && measure == 0 ? L::kPaperA4 : L::kPaperLetter;
}

// A non-zero Scale goes back to mdmScaleSize; in a booklet mdmNup keeps its own value rather than
// the forced booklet count.
bool StartSheet(ExtensionContext& context) {
  if (!HoldsSettings(context.devmode)) return false;
  const Members m(context.devmode);
  const uint32_t scale = m.Get(L::kPrivScale);
  if (scale != 0) m.Set(L::kMdmScaleSize, scale);
  if (!IsBooklet(m.Get(L::kMdmDuplexMode))) m.Set(L::kMdmNup, m.Get(L::kPrivNUp));
  LookUpOverlayPath(context);
  if (m.Public(L::kAnsiColor) == L::kColorColor) {
    m.SetBits(L::kMdmOtherSettings, L::kOtherColorJob);
  } else {
    m.ClearBits(L::kMdmOtherSettings, L::kOtherColorJob);
  }
  return true;
}

bool SyncColorMatching(ExtensionContext& context) {
  const std::optional<uint32_t> matching = context.devmode.Private32(L::kMdmColorMatching);
  if (!matching) return false;
  // Only exactly kColorMatchingOn maps to 1; the result is the store's, and false when
  // mdmColorMatching is absent.
  return context.devmode.SetPrivate32(L::kPrivColorMatching,
                                      *matching == L::kColorMatchingOn ? 1 : 0);
}

void LookUpOverlayPath(ExtensionContext& context) {
  // Clearing first means a failed lookup leaves no path instead of the previous overlay's.
  context.overlay_path.clear();
  const std::optional<uint32_t> overlay = context.devmode.Private32(L::kMdmOverlay);
  if (!overlay || context.services.overlays == nullptr) return;
  std::string path;
  if (!context.services.overlays->LookupOverlayPath(*overlay, &path)) return;
  // The path stops at its first NUL. It is kept whole: a shortened path
  // would name another file.
  context.overlay_path = path.substr(0, path.find('\0'));
}

void BlankSecrets(const DevmodeView& devmode) {
  // Each one the devmode holds: a copy cut inside the password still loses
  // the access code.
  devmode.SetPrivate32(L::kMdmAccessNumber, L::kAccessNumberNone);
  // The password's none value is stored as its unsigned bit pattern.
  devmode.SetPrivate32(L::kMdmJobPassword, static_cast<uint32_t>(L::kJobPasswordNone));
}

}  // namespace settings
