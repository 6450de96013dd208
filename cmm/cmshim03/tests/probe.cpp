// cmshim_probe: runs colour shim calls in a process of its own, since the
// CMM selection is process-wide, and prints one line per call:
// "<call> <result> <error>" (GetLastError when the call failed, else 0),
// with the results after it.
//
//   cmshim_probe [--shim=PATH] [--cwd=DIR] OPERATION...
//     select=ABCD        SelectCMM('ABCD'); select=0x41420043 for any id
//     create=PROFILE     CreateColorTransformA with PROFILE as destination
//     lab=L,a,b          TranslateLab2Cmyk of one colour, prints C,M,Y,K
//     check              CheckColors of one colour
//     rgb                TranslateBitmapBits of one pixel
//     delete             DeleteColorTransform
#include <windows.h>

#include <icm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shim_api.h"

int main(int argc, char** argv) {
  std::string shim_path = shim_api::ExeDirectory() + "\\CMSHIM03.DLL";
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const std::string option = argv[first];
    if (option.rfind("--shim=", 0) == 0) shim_path = option.substr(7);
    if (option.rfind("--cwd=", 0) == 0) SetCurrentDirectoryA(option.substr(6).c_str());
  }
  shim_api::Api api;
  if (!api.Load(shim_path)) {
    std::printf("load 0 %lu\n", GetLastError());
    return 1;
  }
  HPROFILE profile = nullptr;
  HTRANSFORM transform = nullptr;
  for (int i = first; i < argc; ++i) {
    const std::string op = argv[i];
    const size_t equals = op.find('=');
    const std::string name = op.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : op.substr(equals + 1);
    SetLastError(0);
    if (name == "select") {
      DWORD id = 0;
      if (value.rfind("0x", 0) == 0) {
        id = DWORD(std::strtoul(value.c_str() + 2, nullptr, 16));
      } else {
        for (char c : value.substr(0, 4)) id = id << 8 | uint8_t(c);
      }
      const BOOL ok = api.SelectCMM(id);
      std::printf("select %d %lu\n", ok, ok ? 0 : GetLastError());
    } else if (name == "create") {
      profile = api.Open(value);
      transform = api.CreateColorTransformA(nullptr, profile, nullptr, 0);
      std::printf("create %d %lu\n", transform != nullptr, transform != nullptr ? 0 : GetLastError());
    } else if (name == "lab") {
      uint16_t in[4] = {};
      unsigned l = 0, a = 0, b = 0;
      std::sscanf(value.c_str(), "%u,%u,%u", &l, &a, &b);
      in[0] = uint16_t(l), in[1] = uint16_t(a), in[2] = uint16_t(b);
      uint16_t out[4] = {};
      const BOOL ok = api.TranslateLab2Cmyk(transform, in, 1, COLOR_Lab, out, COLOR_CMYK);
      std::printf("lab %d %lu %u,%u,%u,%u\n", ok, ok ? 0 : GetLastError(), out[0], out[1], out[2], out[3]);
    } else if (name == "check") {
      COLOR colour = {};
      BYTE result = 0xFF;
      const BOOL ok = api.CheckColors(transform, &colour, 1, COLOR_Lab, &result);
      std::printf("check %d %lu %u\n", ok, ok ? 0 : GetLastError(), result);
    } else if (name == "rgb") {
      uint8_t in[4] = {1, 2, 3, 0}, out[4] = {};
      const BOOL ok = api.TranslateBitmapBits(transform, in, BM_RGBTRIPLETS, 1, 1, 4, out,
                                              BM_RGBTRIPLETS, 4, nullptr, 0);
      std::printf("rgb %d %lu %u,%u,%u\n", ok, ok ? 0 : GetLastError(), out[0], out[1], out[2]);
    } else if (name == "delete") {
      const BOOL ok = api.DeleteColorTransform(transform);
      std::printf("delete %d %lu\n", ok, ok ? 0 : GetLastError());
      transform = nullptr;
    } else {
      std::printf("unknown %s\n", op.c_str());
      return 2;
    }
  }
  if (transform != nullptr) api.DeleteColorTransform(transform);
  if (profile != nullptr) api.CloseColorProfile(profile);
  return 0;
}
