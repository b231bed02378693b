/*
 * Reads the pixels out and builds a second bitmap from them.
 */
#include "outlook_addin/BitmapCopy.h"

#include "platform/ui/BitmapPixels.h"

HBITMAP CopyBitmap(HBITMAP bitmap)
{
    SPixels pixels;
    return GetBitmapPixels(bitmap, &pixels) ? CreateBitmapFromPixels(std::move(pixels)) : nullptr;
}
