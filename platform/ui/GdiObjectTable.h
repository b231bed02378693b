#pragma once
// The process's drawing objects: handle to record, for brushes, fonts, bitmaps, icons, cursors
// and device contexts alike. Handles are numbers that are never reused; a lookup names the kind
// it expects, so a stale handle or one of another kind finds nothing. Records of brushes, fonts
// and images never change once made (a bitmap's pixels do, under their own lock); a device
// context is used by the thread that made it.

#include "platform/ui/BitmapPixels.h"
#include "platform/ui/Gdi.h"

#include <memory>
#include <mutex>
#include <string>

enum class EGdiKind { Brush, Font, Bitmap, Icon, Cursor, DeviceContext, ImageList };

// Where an image came from: a file, a module's resource, or the system (IDI_WARNING, IDC_ARROW).
struct SImageOrigin {
    std::string file;
    HINSTANCE module = nullptr;
    std::string resource; // "#148" for a numeric id, else the name
    WORD systemId = 0;
};

struct SImageRecord {
    LONG width = 0;
    LONG height = 0;
    WORD bitsPixel = 0;
    SImageOrigin origin;
    std::shared_ptr<SBitmapPixels> pixels; // a bitmap's pixels, when it has them
};

struct SDeviceContext;

struct SGdiObject {
    EGdiKind kind = EGdiKind::Brush;
    bool stock = false; // shared by the system: deleting it does nothing
    LOGBRUSH brush;
    LOGFONT font;
    SImageRecord image;
    std::shared_ptr<SDeviceContext> deviceContext;
    std::shared_ptr<void> extension; // a kind's own state kept by a higher layer (image lists)
};

class CGdiObjectTable {
public:
    static CGdiObjectTable &Instance();

    void *Add(std::shared_ptr<SGdiObject> object);
    // The record of a live object of `kind`, or null (last error ERROR_INVALID_HANDLE).
    std::shared_ptr<SGdiObject> Find(const void *handle, EGdiKind kind);
    // The record of any live object, or null.
    std::shared_ptr<SGdiObject> FindAny(const void *handle);
    // Removes a live, non-stock object of `kind`; false otherwise.
    bool Remove(const void *handle, EGdiKind kind);

private:
    struct SState;
    CGdiObjectTable();
    std::mutex m_lock;
    std::unique_ptr<SState> m_state;
};

// A handle of type `Handle` for a new record.
template <class Handle> Handle AddGdiObject(std::shared_ptr<SGdiObject> object)
{
    return static_cast<Handle>(CGdiObjectTable::Instance().Add(std::move(object)));
}
