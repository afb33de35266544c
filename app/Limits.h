// What the program lets a user ask for. The dialogs refuse or clamp beyond these limits,
// and a settings file is held to the same ones, so each is written here only. The
// formula's exponent is the engine's own limit (forge_iteration::kMaxExponent).
#pragma once

#include <cstdint>

// The depth is the engine's iteration limit minus 1.
inline constexpr int32_t kMinDepth = 1;
inline constexpr int32_t kMaxDepth = 85000000;

// The picture size in pixels; the presets lie inside it and a free size is clamped to it.
inline constexpr int kMinPictureSide = 100;
inline constexpr int kMaxPictureWidth = 2560;
inline constexpr int kMaxPictureHeight = 1600;
