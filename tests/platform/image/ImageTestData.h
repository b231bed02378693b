#pragma once
// The folder of the image tests' data files.

#include <string>

inline const std::string kData = std::string(QX_SOURCE_DIR) + "/tests/platform/image/data/";
