#pragma once
// Marks a class of the settings whose constructor and destructor a client library may export by
// name (the Firefox library does; the others' export lists keep them hidden).
#define QX_EXPORTED_CLASS __attribute__((visibility("default")))
