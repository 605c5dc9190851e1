// The scene binding: textures into slots of one buffer, texel coordinates, the face sort table.
#include "src/toolkit/align.h"
#include "src/toolkit/hrclax.h"

#include <cstdint>
#include <memory>
#include <string>

#include "diag/hrmemio.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_palette.h"
#include "display/sdlptc_surface.h"
#include "engine/textures.h"

namespace {

constexpr int kTextureSize = 256;

// Loads a material's texture and checks its size; false after the message.
bool loadSized(_qelSurface& image, const VudeMaterial& mat, const std::string& path) {
  if (!image.load(path.c_str(), MEM_SYSTEM, 0)) {
    logError("\nCouldn't load texture file: '%s' from material %s!", path.c_str(), mat.name);
    return false;
  }
  if (image.width() != kTextureSize || image.height() != kTextureSize) {
    logError("\nFile '%s' in %s: bad texture size(should be 256x256)!", path.c_str(), mat.name);
    return false;
  }
  return true;
}

// Each loader fills its slot from one material's texture; false when the binding failed.
bool loadGouraud(VudeMaterial& mat, const std::string& path, uint8_t* slot) {
  _qelSurface image;
  if (!loadSized(image, mat, path)) return false;
  if (image.bits() != 8) {
    logError("\nTexture '%s' in gouraud material %s should have only 256 colors!", path.c_str(), mat.name);
    return false;
  }
  _qelPalette palette;
  if (!image.getPalette(palette) || !palette.Data) {
    logError("\nCan't get palette from '%s' in %s!", path.c_str(), mat.name);
    return false;
  }
  const auto* pixels = static_cast<const uint8_t*>(image.lock());
  if (!pixels) {
    logError("\nCouldn't load texture file: '%s' from material %s!", path.c_str(), mat.name);
    return false;
  }
  for (int y = 0; y < kTextureSize; ++y)
    for (int x = 0; x < kTextureSize; ++x) slot[y * kTextureSize + x] = pixels[y * image.pitch() + x];
  image.unlock();
  buildShadeTable(palette, reinterpret_cast<uint32_t*>(slot + 65536));
  mat.textureMap.texture = slot;
  mat.textureMap.width = image.width();
  mat.textureMap.height = image.height();
  mat.textureMap.bitsPerPixel = image.bits();
  return true;
}

bool loadStrip(VudeMaterial& mat, const std::string& path, uint8_t* slot) {
  _qelSurface image;
  if (!loadSized(image, mat, path)) return false;
  const int bits = image.bits();
  if (!image.convert(FORMAT_XRGB8888) || !toStripLayout(image, reinterpret_cast<uint32_t*>(slot))) {
    logError("\n Couldn't convert texture '%s' to ARGB format!", path.c_str());
    return false;
  }
  mat.textureMap.texture = slot;
  mat.textureMap.width = image.width();
  mat.textureMap.height = image.height();
  mat.textureMap.bitsPerPixel = bits;
  return true;
}

template <typename Fn>
void forEach(const VudeScene* scene, uint32_t type, Fn fn) {
  for (VudeWorldNode* n = scene ? scene->worldFirst : nullptr; n; n = n->next)
    if (n->type == type && n->data) fn(n->data);
}

}  // namespace

size_t sceneFaceCount(const VudeScene* scene) {
  size_t faces = 0;
  forEach(scene, VUDE_OBJECT, [&](void* p) {
    const auto* obj = static_cast<const VudeObject*>(p);
    if (obj->faceCount > 0) faces += static_cast<size_t>(obj->faceCount);
  });
  return faces;
}

uint8_t* sceneTextureSlots(const VudeScene* scene) {
  if (!scene || !scene->textureBuffer) return nullptr;
  return alignUp(scene->textureBuffer, STRIP_TEXTURE_SLOT);
}

int bindSceneTextures(VudeScene* scene) {
  if (!scene) return 0;
  size_t slots = 0;
  forEach(scene, VUDE_MATERIAL, [&](void* p) { slots += static_cast<VudeMaterial*>(p)->shading != VUDE_SHADE_METAL; });
  if (slots == 0) {
    scene->textureBuffer = nullptr;
    return 1;
  }
  // One slot more than needed, so that the aligned slots fit wherever the block starts.
  scene->textureBuffer = static_cast<uint8_t*>(
      checkedCalloc(slots + 1, STRIP_TEXTURE_SLOT, kBindingSource, kTextureBufferLine, "bigbuffer for textures"));
  if (!scene->textureBuffer) return 0;
  uint8_t* next = sceneTextureSlots(scene);

  const VudeMap* last = nullptr;  // the texture loaded last sets the texel scale
  bool ok = true;
  forEach(scene, VUDE_MATERIAL, [&](void* p) {
    if (!ok) return;
    auto& mat = *static_cast<VudeMaterial*>(p);
    VudeMap& map = mat.textureMap;
    // No fixed-size path buffer: a long name simply names no member and fails to load.
    const std::string path = std::string("Tex\\") + (map.filename ? map.filename : "");
    switch (mat.shading) {
      case VUDE_SHADE_GOURAUD:
        if (!map.filename) {
          map.texture = nullptr;
        } else if ((ok = loadGouraud(mat, path, next))) {
          last = &map;
        }
        next += STRIP_TEXTURE_SLOT;  // the slot is counted even when it stays empty
        break;
      case VUDE_SHADE_FLAT:
      case VUDE_SHADE_PHONG:
        if (!map.filename || !(ok = loadStrip(mat, path, next))) {
          ok = false;
          break;
        }
        last = &map;
        next += STRIP_TEXTURE_SLOT;
        break;
      case VUDE_SHADE_METAL:
        map.texture = nullptr;
        break;
      default:
        break;
    }
  });
  if (!ok) return 0;

  // Texture coordinates become texels of the (uniformly 256x256) textures. Without any loaded
  // texture nothing reads them, and they stay as the file gave them.
  if (last) {
    const float su = static_cast<float>(last->width), sv = static_cast<float>(last->height);
    forEach(scene, VUDE_OBJECT, [&](void* p) {
      auto* obj = static_cast<VudeObject*>(p);
      for (int32_t i = 0; i < obj->vertexCount; ++i) {
        obj->vertices[i].u *= su;
        obj->vertices[i].v *= sv;
      }
    });
  }
  return 1;
}

void freeSceneTextures(VudeScene* scene) {
  if (!scene) return;
  checkedFree(scene->textureBuffer, kBindingSource, kFreeTexturesLine);
  scene->textureBuffer = nullptr;
}

bool newSceneSortTable(VudeScene* scene) {
  if (!scene) return false;
  // Entries are a key and a face pointer: sizeof, not a fixed 8 bytes, on a 64-bit build. A
  // scene without faces still gets one entry, so a null table always means failure.
  const size_t count = sceneFaceCount(scene);
  scene->faceSortTable = static_cast<VudeSortEntry*>(checkedCalloc(
      count ? count : 1, sizeof(VudeSortEntry), kBindingSource, kSortTableLine, "face_sort_table[]"));
  return scene->faceSortTable != nullptr;
}

void freeSceneSortTable(VudeScene* scene) {
  if (!scene) return;
  checkedFree(scene->faceSortTable, kBindingSource, kFreeSortTableLine);
  scene->faceSortTable = nullptr;
}
