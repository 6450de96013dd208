// The driver as the engine enables it: function table, PDEV from the
// devmode, capabilities, surface and escapes.
#include <cstring>

#include "devmode_layout.h"
#include "driver_fixture.h"

namespace {

namespace layout = devmode_layout;
using gdiengine::BuildDevmode;
using gdiengine::DevmodeOptions;

TEST(DrvEnableDriver, NeedsRoomForTheWholeAnswer) {
  DRVENABLEDATA data;
  std::memset(&data, 0xAB, sizeof data);
  // A buffer one byte short is refused before anything is written, which the fill pattern shows.
  EXPECT_FALSE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof data - 1, &data));
  EXPECT_EQ(data.iDriverVersion, 0xABABABABu) << "nothing is filled";
  EXPECT_FALSE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof data, nullptr));

  // A requested version of 0 is still accepted, and the driver reports its own version.
  ASSERT_TRUE(DrvEnableDriver(0, sizeof data, &data));
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  // Function indices are expected in exactly this table order, each with a non-null entry.
  const ULONG expected[] = {0, 2, 1, 7, 3, 4, 35, 34, 33, 32, 14, 15, 19, 18, 20, 12, 24, 23, 37};
  ASSERT_EQ(data.c, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i]) << "entry " << i;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
  }
}

TEST_F(DriverTest, RefusesDevmodesWithoutAUsableInformationBlock) {
  struct Case {
    const char* name;
    DevmodeOptions options;
    bool enables;
  };
  // `with` starts from default options and applies a single change, so each row differs from a
  // complete devmode in one way only.
  auto with = [](auto change) {
    DevmodeOptions o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {"a complete devmode", {}, true},
      {"no block behind the private part", with([](auto& o) { o.info_size = 0; }), false},
      {"a block too short to read", with([](auto& o) { o.info_size = layout::kInfoReadSize - 4; }),
       false},
      {"version 0x3FF", with([](auto& o) { o.info_version = 0x3FF; }), false},
      {"version 0x400", with([](auto& o) { o.info_version = 0x400; }), true},
      {"version 0x798", with([](auto& o) { o.info_version = 0x798; }), true},
      {"version 0x799", with([](auto& o) { o.info_version = 0x799; }), false},
      {"a private part too short for its length word",
       with([](auto& o) { o.private_size = layout::kPrivLength; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdiengine::Engine::Device* device = engine_.EnableDevice(BuildDevmode(c.options), L"LPT1:");
    EXPECT_EQ(device != nullptr, c.enables);
    if (device != nullptr) engine_.DisableDevice(device);
    // Refused enabling must still give back every pool block it took.
    EXPECT_EQ(engine_.live_blocks(), 0u);
  }
}

TEST_F(DriverTest, RefusesLengthsThatPointOutsideTheDevmode) {
  auto corrupt = [&](auto change) {
    // Each corruption starts from a fresh default devmode, so only one length lies at a time.
    std::vector<uint8_t> devmode = BuildDevmode({});
    change(devmode.data());
    return engine_.EnableDevice(devmode, L"LPT1:");
  };
  // The private length word claims more than dmDriverExtra covers.
  EXPECT_EQ(corrupt([](uint8_t* d) {
              // 0xFFF0 is far beyond the dmDriverExtra that BuildDevmode writes.
              bytes::Store32(d + layout::kPublicSize + layout::kPrivLength, 0xFFF0);
            }),
            nullptr);
  // dmDriverExtra too small to reach the private length word.
  EXPECT_EQ(corrupt([](uint8_t* d) { bytes::Store16(d + layout::kDriverExtra, 8); }), nullptr);
  // A public part too short to hold dmCopies.
  EXPECT_EQ(corrupt([](uint8_t* d) { bytes::Store16(d + layout::kSize, 64); }), nullptr);
  EXPECT_EQ(engine_.live_blocks(), 0u);
}

// The default palette is the first engine object a device needs, its
// surface the second: without either the device is not enabled, and what
// was made for it is given back.
TEST_F(DriverTest, IsNotEnabledWithoutItsPaletteOrSurface) {
  using Service = gdiengine::Engine::Service;
  struct Case {
    const char* name;
    // `refused` counts non-pool object creations: the first is the palette, the second the device
    // surface.
    uint64_t refused;
    Service service;
    ULONG call;
  };
  const Case cases[] = {
      {"no palette", 1, Service::kPalette, INDEX_DrvEnablePDEV},
      {"no surface", 2, Service::kDeviceSurface, INDEX_DrvEnableSurface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests pile up across rows, so only those after this mark belong to the current attempt.
    const size_t first = engine_.requests().size();
    engine_.FailCreation(c.refused);
    EXPECT_EQ(engine_.EnableDevice(BuildDevmode({}), L"LPT1:"), nullptr);
    // The refused object is the last the driver asked for.
    std::vector<gdiengine::Engine::Request> objects;
    for (size_t i = first; i < engine_.requests().size(); ++i) {
      // Pool requests are skipped, so the count holds only engine objects such as palettes and
      // surfaces.
      if (engine_.requests()[i].service != Service::kPool) objects.push_back(engine_.requests()[i]);
    }
    ASSERT_EQ(objects.size(), c.refused);
    EXPECT_TRUE(objects.back().failed);
    EXPECT_EQ(objects.back().service, c.service);
    EXPECT_EQ(objects.back().call, c.call);
    EXPECT_EQ(engine_.live_blocks(), 0u);
    EXPECT_EQ(engine_.live_palettes(), 0u);
    EXPECT_EQ(engine_.live_surfaces(), 0u);
    // The next attempt gets its objects and enables the device.
    auto* device = engine_.EnableDevice(BuildDevmode({}), L"LPT1:");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(engine_.IsPalette(device->dev_info.hpalDefault));
    engine_.DisableDevice(device);
  }
}

TEST_F(DriverTest, ReportsTheDeviceFromTheInformationBlock) {
  struct Case {
    const char* name;
    DevmodeOptions options;
    ULONG bits, colors;
  };
  DevmodeOptions mono, eight;
  mono.driver_flags = layout::kFlagMonochrome;
  // Capability B set to 1 with C and D cleared gives 8 bits and 256 colours; setting D on top of
  // that restores 24 bits.
  eight.caps_b = 1;
  eight.caps_c = 0;
  eight.caps_d = 0;
  DevmodeOptions by_d = eight;
  by_d.caps_d = 1;
  const Case cases[] = {
      {"colour", {}, 24, 0x800},
      {"monochrome", mono, 1, 2},
      {"colour without wide capabilities", eight, 8, 256},
      {"colour by capability D", by_d, 24, 0x800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* device = engine_.EnableDevice(BuildDevmode(c.options), L"LPT1:");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->gdi_info.cBitsPixel, c.bits);
    EXPECT_EQ(device->gdi_info.cPlanes, 1u);
    EXPECT_EQ(device->gdi_info.ulNumColors, c.colors);
    engine_.DisableDevice(device);
  }

  DevmodeOptions o;
  o.driver_flags = layout::kFlagGeometricWide;
  auto* device = engine_.EnableDevice(BuildDevmode(o), L"LPT1:");
  ASSERT_NE(device, nullptr);
  const GDIINFO& g = device->gdi_info;
  EXPECT_EQ(g.ulVersion, 0x400u);
  EXPECT_EQ(g.ulTechnology, ULONG(DT_RASPRINTER));
  EXPECT_EQ(g.ulHorzSize, 210u);
  EXPECT_EQ(g.ulVertSize, 297u);
  EXPECT_EQ(g.ulHorzRes, 4760u);
  EXPECT_EQ(g.ulVertRes, 6814u);
  EXPECT_EQ(g.ulLogPixelsX, 600u);
  EXPECT_EQ(g.flTextCaps, 0x19F7u);
  EXPECT_EQ(g.denStyleStep, 24u);
  EXPECT_EQ(g.ptlPhysOffset.x, 100);
  EXPECT_EQ(g.szlPhysSize.cy, 7014);

  const DEVINFO& d = device->dev_info;
  EXPECT_EQ(d.flGraphicsCaps, 0x201Eu);
  // 10 points at 600 dpi is 10 × 600 / 72 ≈ 83.3 pixels, stored negative as a character height.
  EXPECT_EQ(d.lfDefaultFont.lfHeight, -83) << "10 points at 600 dpi";
  EXPECT_STREQ(d.lfDefaultFont.lfFaceName, L"Courier");
  EXPECT_EQ(d.lfDefaultFont.lfPitchAndFamily, 0x31);
  EXPECT_STREQ(d.lfAnsiVarFont.lfFaceName, L"Arial");
  EXPECT_EQ(d.lfAnsiVarFont.lfPitchAndFamily, 0x22);
  EXPECT_STREQ(d.lfAnsiFixFont.lfFaceName, L"Courier");
  EXPECT_EQ(d.lfAnsiFixFont.lfWeight, 400);
  EXPECT_EQ(d.iDitherFormat, ULONG(BMF_24BPP));
  EXPECT_TRUE(engine_.IsPalette(d.hpalDefault));

  SURFOBJ* surface = engine_.Surface(device->surface);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->sizlBitmap.cx, 4760);
  EXPECT_EQ(surface->iBitmapFormat, ULONG(BMF_24BPP));
  engine_.DisableDevice(device);
}

TEST_F(DriverTest, CopiesNoMoreThanTheEngineBuffersHold) {
  // DrvEnablePDEV is taken from the driver's function table and called directly, so buffer sizes
  // the engine would never pass can be tried.
  auto enable = reinterpret_cast<PFN_DrvEnablePDEV>(
      reinterpret_cast<void (*)()>(engine_.Function(INDEX_DrvEnablePDEV)));
  std::vector<uint8_t> devmode = BuildDevmode({});
  uint8_t caps[400], info[400];
  std::memset(caps, 0xEE, sizeof caps);
  std::memset(info, 0xEE, sizeof info);
  // Buffers of 8 and 12 bytes must receive no more than that: the version word still lands in the
  // first four bytes, while bytes 8 and 12 keep the fill.
  DHPDEV pdev = enable(reinterpret_cast<DEVMODEW*>(devmode.data()), const_cast<wchar_t*>(L"x"), 0,
                       nullptr, 8, reinterpret_cast<GDIINFO*>(caps), 12,
                       reinterpret_cast<DEVINFO*>(info), nullptr, nullptr, engine_.printer());
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(bytes::Load32(caps), 0x400u);
  EXPECT_EQ(caps[8], 0xEE);
  EXPECT_EQ(info[12], 0xEE);

  // Large buffers get the NT 4.0 structures and nothing beyond them.
  DHPDEV second = enable(reinterpret_cast<DEVMODEW*>(devmode.data()), const_cast<wchar_t*>(L"x"),
                         0, nullptr, sizeof caps, reinterpret_cast<GDIINFO*>(caps), sizeof info,
                         reinterpret_cast<DEVINFO*>(info), nullptr, nullptr, engine_.printer());
  ASSERT_NE(second, nullptr);
  // Byte 264 of the capability buffer and the byte after hpalDefault mark where the driver's
  // writes must stop even when the buffers are larger.
  EXPECT_EQ(caps[264], 0xEE);
  EXPECT_EQ(info[offsetof(DEVINFO, hpalDefault) + sizeof(HPALETTE)], 0xEE);

  auto disable = reinterpret_cast<PFN_DrvDisablePDEV>(
      reinterpret_cast<void (*)()>(engine_.Function(INDEX_DrvDisablePDEV)));
  // Both PDEVs are disabled directly because no surface was enabled for them, which keeps
  // TearDown's live counts at zero.
  disable(pdev);
  disable(second);
}

TEST_F(DriverTest, AnswersEscapes) {
  auto* device = engine_.EnableDevice(BuildDevmode({}), L"LPT1:");
  ASSERT_NE(device, nullptr);
  // Empty input and missing output become null pointers with zero sizes.
  auto escape = [&](ULONG code, std::vector<uint8_t> in, std::vector<uint8_t>* out = nullptr) {
    return engine_.Escape(device, code, in.size(), in.empty() ? nullptr : in.data(),
                          out ? out->size() : 0, out ? out->data() : nullptr);
  };
  struct Case {
    const char* name;
    ULONG code;
    std::vector<uint8_t> in;
    ULONG result;
  };
  const Case cases[] = {
      {"query SETCOPYCOUNT", QUERYESCSUPPORT, {17, 0, 0, 0}, 999},
      {"query PASSTHROUGH", QUERYESCSUPPORT, {19, 0, 0, 0}, 1},
      {"query GETTECHNOLOGY", QUERYESCSUPPORT, {20, 0, 0, 0}, 1},
      {"query 18", QUERYESCSUPPORT, {18, 0, 0, 0}, 0},
      {"query in a 16-bit word", QUERYESCSUPPORT, {20, 0}, 1},
      {"query without input", QUERYESCSUPPORT, {}, 0},
      {"PASSTHROUGH counts its bytes", PASSTHROUGH, {5, 0, 'a', 'b', 'c', 'd', 'e'}, 5},
      {"PASSTHROUGH without input", PASSTHROUGH, {}, 0},
      {"unknown escape", 4100, {}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape(c.code, c.in), c.result);
  }

  std::vector<uint8_t> out(9, 0xEE);
  // A nine-byte buffer holds the text and its terminator; with eight bytes nothing is written at
  // all.
  EXPECT_EQ(escape(GETTECHNOLOGY, {}, &out), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), "CoreRIP");
  EXPECT_EQ(out[8], 0);
  std::vector<uint8_t> small(8, 0xEE);
  EXPECT_EQ(escape(GETTECHNOLOGY, {}, &small), 0u) << "the text does not fit";
  EXPECT_EQ(small[0], 0xEE);

  // Asked counts are stored after clamping, 0 becomes 1 and 5000 becomes 999, and the stored count
  // is echoed into the four-byte output.
  for (auto [asked, stored] : {std::pair{0u, 1u}, {5000u, 999u}, {7u, 7u}}) {
    std::vector<uint8_t> echo(4);
    uint8_t in[4];
    bytes::Store32(in, asked);
    escape(SETCOPYCOUNT, {in, in + 4}, &echo);
    EXPECT_EQ(bytes::Load32(echo.data()), stored) << "asked for " << asked;
  }

  // Without a PDEV behind the surface only the queries are answered.
  EXPECT_EQ(engine_.Escape(nullptr, QUERYESCSUPPORT, 4, std::vector<uint8_t>{20, 0, 0, 0}.data(),
                           0, nullptr),
            1u);
  // Without a device PASSTHROUGH is refused with 0xFFFFFFFF, while the query above is still
  // answered.
  EXPECT_EQ(engine_.Escape(nullptr, PASSTHROUGH, 2, std::vector<uint8_t>{5, 0}.data(), 0, nullptr),
            0xFFFFFFFFu);
  engine_.DisableDevice(device);
}

}  // namespace
