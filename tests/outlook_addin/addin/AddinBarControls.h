#pragma once
// The add-in's controls on the Outlook stand-in's bars (testing/hosts_driver/OfficeBarControls.h),
// with the add-in library's own faces to compare theirs with.
#include "testing/hosts_driver/OfficeBarControls.h"

#include "platform/image/Image.h"
#include "platform/ui/BitmapPixels.h"

#include <string>

namespace addin_host_test {

using namespace office_bars;

inline bool SamePixels(const SPixels &a, const SPixels &b)
{
    return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

// The add-in library's face bitmap (the file its resource is made of), as the faces load it;
// empty for 0.
inline SPixels LibraryFace(UINT id)
{
    SPixels pixels;
    if (!id)
        return pixels;
    const std::string file = std::string(QX_OUTLOOK_FACES_FOLDER) + "/face_" + std::to_string(id) + ".bmp";
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADMAP3DCOLORS));
    GetBitmapPixels(bitmap, &pixels);
    DeleteObject(bitmap);
    return pixels;
}

} // namespace addin_host_test
