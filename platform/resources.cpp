/*
 * Keeps one process-wide table of embedded resources: registerResource overwrites a matching entry
 * or appends a new one, and findResource searches the table in order; both compare type and name
 * with strcmp and do nothing for null strings.
 */
#include "platform/resources.h"

#include <cstring>
#include <vector>

namespace {

// Function-local so that registrations from other static initialisers find it built.
std::vector<EmbeddedResource>& table() {
  static std::vector<EmbeddedResource> resources;
  return resources;
}

}  // namespace

void registerResource(const char* type, const char* name, const uint8_t* data, size_t size) {
  if (!type || !name) return;
  for (EmbeddedResource& r : table()) {
    if (strcmp(r.type, type) == 0 && strcmp(r.name, name) == 0) {
      r.data = data;
      r.size = size;
      return;
    }
  }
  // Appending can reallocate the vector, which moves the entries that earlier findResource results
  // point at.
  table().push_back({type, name, data, size});
}

const EmbeddedResource* findResource(const char* type, const char* name) {
  if (!type || !name) return nullptr;
  for (const EmbeddedResource& r : table()) {
    if (strcmp(r.type, type) == 0 && strcmp(r.name, name) == 0) return &r;
  }
  return nullptr;
}
