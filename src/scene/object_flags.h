// The flag bits of scene objects: set from mesh names, user properties and the loading steps.
#pragma once

#include <cstdint>

constexpr uint32_t kFlagAlpha = 0x1;
constexpr uint32_t kFlagSprite = 0x2;
constexpr uint32_t kFlagHide = 0x4;
constexpr uint32_t kFlagNoFog = 0x8;
constexpr uint32_t kFlagEnvMap = 0x10;
constexpr uint32_t kFlagNormals = 0x20;
constexpr uint32_t kFlagWire = 0x40;
constexpr uint32_t kFlagDrawn = 0x80;
constexpr uint32_t kFlagAlphaMap = 0x100;
constexpr uint32_t kFlagNoCull = 0x200;
constexpr uint32_t kFlagUserModif = 0x400;
constexpr uint32_t kFlagNoMipMap = 0x1000;
constexpr uint32_t kFlagMirror = 0x2000;
constexpr uint32_t kFlagFloor = 0x4000;
constexpr uint32_t kFlagSrcAlpha = 0x8000;
constexpr uint32_t kFlagNoDynaLight = 0x10000;
constexpr uint32_t kFlagMorphSource = 0x40000;
constexpr uint32_t kFlagMorphTarget = 0x80000;
constexpr uint32_t kFlagMorphLoop = 0x100000;
constexpr uint32_t kFlagRootLod = 0x200000;
constexpr uint32_t kFlagLod = 0x400000;
constexpr uint32_t kFlagFlat = 0x800000;
constexpr uint32_t kFlagRay = 0x2000000;
constexpr uint32_t kFlagBinMap = 0x4000000;
constexpr uint32_t kFlagSkinned = 0x8000000;
constexpr uint32_t kFlagMovedToEnd = 0x80000000;

// Meshes drawn after the opaque ones, in the blended list.
constexpr uint32_t kBlendedFlags = kFlagAlpha | kFlagAlphaMap | kFlagFloor | kFlagRay;
