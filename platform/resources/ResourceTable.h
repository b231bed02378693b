#pragma once
// A module's built-in resources as the build compiles them in (cmake/QxResources.cmake): one
// table of (type, id) -> bytes per program or shared library.

#include <cstddef>
#include <cstdint>

struct SResourceEntry {
    std::uint16_t typeId;   // a numeric type (RT_BITMAP, RT_GROUP_ICON, ...), or 0
    const char *typeName;   // a named type ("IMAGE"), or null
    std::uint16_t id;
    const unsigned char *data;
    std::size_t size;
};

struct SResourceTable {
    const SResourceEntry *entries;
    std::size_t count;
};
