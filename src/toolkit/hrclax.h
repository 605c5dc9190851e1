// The scene binding: attaches the engine's resources to a loaded scene. It loads every
// material's texture from the archive into one texture buffer, in the format the material's
// shading draws with, scales the vertices' texture coordinates to texels, and allocates the face
// sort table that the scene renderer fills each frame. It also releases both.
//
// Texture buffer: (n + 1) slots of STRIP_TEXTURE_SLOT bytes, n the materials whose shading is
// not metal; the slots start at the first STRIP_TEXTURE_SLOT-aligned address inside the block,
// so n of them always fit. By shading:
//   flat, phong      a 256x256 image, converted to 32 bits, in strip order (engine/textures.h)
//   gouraud          optional: a 256x256 8-bit image as a shaded texture (indices, shade table)
//   metal            no texture (the renderer reflects the shown page)
//   anything else    the material is left as it is
// Texture paths are "Tex\" + the map's file name; the image loader lower-cases them.
#pragma once

#include <cstddef>

#include "vude/vude.h"

// Source name and lines the allocation reports carry.
inline constexpr char kBindingSource[] = "src\\hrclax";
inline constexpr int kTextureBufferLine = 118;
inline constexpr int kFreeTexturesLine = 267;
inline constexpr int kFreeSortTableLine = 277;
inline constexpr int kSortTableLine = 291;

// 1 when every material's texture loaded (also when none is needed), 0 at the first failure,
// after its message; textures loaded until then stay in the buffer, which the caller frees.
int bindSceneTextures(VudeScene* scene);
void freeSceneTextures(VudeScene* scene);

// The face sort table: one zero-filled entry per face of every object in the world list.
// False (after the allocation report) when it cannot be had.
bool newSceneSortTable(VudeScene* scene);
void freeSceneSortTable(VudeScene* scene);

// Faces of all objects in the world list: the sort table's length.
size_t sceneFaceCount(const VudeScene* scene);
// The first texture slot inside the scene's texture buffer (null without a buffer).
uint8_t* sceneTextureSlots(const VudeScene* scene);
