// The exports of TAGLIB03.DLL: tagged blocks for user-mode modules.
//
// All functions use the platform's C calling convention. A handle comes from
// YTagCreateBlock, YTagUpdateBlock or YTagOpenBlock and goes back through
// YTagCloseBlock; every function checks the handle's signature and fails
// (0, NULL or the caller's default) for anything that is not a live handle.
// Pointers handed out stay valid until the next element is added or the
// handle is closed.
#pragma once

#include <cstdint>

#include "tagblock.h"

using HYTAG = ytag::Block*;

extern "C" {
HYTAG YTagCreateBlock(uint32_t kind, uint32_t initial_size);
HYTAG YTagUpdateBlock(const void* block, uint32_t length);
HYTAG YTagOpenBlock(const void* block, uint32_t length);
int YTagCloseBlock(HYTAG handle);
int YTagAddElement(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit, const void* data,
                   uint32_t length);
const uint8_t* YTagGetBlock(HYTAG handle, uint32_t* length);
int YTagGetElement(HYTAG handle, uint32_t tag, YTagElement* element);
const uint8_t* YTagGetElementPtr(HYTAG handle, uint32_t tag, uint32_t type, uint32_t unit);
uint32_t YTagGetUINT(HYTAG handle, uint32_t tag, uint32_t default_value);
int32_t YTagGetINT(HYTAG handle, uint32_t tag, int32_t default_value);
}
