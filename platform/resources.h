// Resources embedded in the program, found by type and name (the stand-in of an executable's
// resource section). Modules register their byte arrays at start-up or in static initialisers.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedResource {
  const char* type;  // e.g. "RT_RCDATA", "RT_ICON"
  const char* name;  // e.g. "VANTORICON"
  const uint8_t* data;
  size_t size;
};

// Registers a resource (the strings and bytes must outlive the program); a later registration
// of the same type and name replaces the earlier one.
void registerResource(const char* type, const char* name, const uint8_t* data, size_t size);
// The resource of that type and name, or null. Names are matched exactly.
const EmbeddedResource* findResource(const char* type, const char* name);
