/*
 * Owns the open call popups and the bitmaps that their buttons share. LoadButtonImages has to run
 * before CreatePopup, which hands each popup the parent window, the background and references to
 * entries of m_images. The pointer CreatePopup returns has no owner until Add lists it; from then
 * on the list owns the popup until Remove, Take or Clear unlists it. The list is touched only
 * under m_lock, but popups are destroyed after the lock is released, because that also destroys a
 * window.
 */
#include "server_process/CallPopupManager.h"

#include "core/Folders.h"
#include "core/ProcessGlobals.h"

#include "platform/com/Stream.h"
#include "platform/resources/Resources.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/String.h"
#include "platform/win/TextConversion.h"

#include <cstring>

namespace {

// Each button's images: file in the conf folder, else the built-in resource. By button index.
struct SButtonImageFiles {
    const char *enabledFile;
    int enabledResource;
    const char *disabledFile;
    int disabledResource;
};
// Rows stand in EButton order, as LoadButtonImages indexes them by button: kEndCall is 3, so it
// takes the fourth row.
constexpr SButtonImageFiles kButtonImages[CCallPopupManager::kButtonCount] = {
    {"popup_vm_enabled.png", 139, "popup_vm_disabled.png", 206},
    {"popup_webpop_enabled.png", 141, "popup_webpop_disabled.png", 209},
    {"popup_vcard_enabled.png", 137, "popup_vcard_disabled.png", 204},
    {"popup_end_enabled.png", 135, "popup_end_disabled.png", 202},
    {"popup_close_enabled.png", 199, "popup_close_disabled.png", 200},
};
constexpr const char *kBackgroundFile = "popup_back.png";
constexpr int kBackgroundResource = 9;

// The strip buttons after the close button, each in the next slot.
constexpr CCallPopupManager::EButton kStripButtons[] = {CCallPopupManager::kVoiceMail, CCallPopupManager::kWebPop,
                                                        CCallPopupManager::kVCard, CCallPopupManager::kEndCall};
// The strip buttons fill slots 0 to 3, so the close button has the last of the five to itself.
constexpr std::size_t kCloseSlot = 4;

// GDI+ hands back a Bitmap object even when it could not decode the image, so the status decides;
// a failed one is freed and becomes null.
std::unique_ptr<Gdiplus::Bitmap> Loaded(Gdiplus::Bitmap *bitmap)
{
    std::unique_ptr<Gdiplus::Bitmap> owned(bitmap);
    if (owned && owned->GetLastStatus() != Gdiplus::Ok)
        owned.reset();
    return owned;
}

std::unique_ptr<Gdiplus::Bitmap> LoadResourceImage(int resource)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(resource), "IMAGE");
    if (found == nullptr)
        return nullptr;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL data = LoadResource(module, found);
    const void *bytes = data ? LockResource(data) : nullptr;
    if (bytes == nullptr || size == 0)
        return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, which resource data is not, hence the
    // copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr)
        return nullptr;
    std::memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    // The stream frees the memory when it goes.
    IStream *stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        // Without a stream nothing else has taken the block over, so it is freed here.
        GlobalFree(memory);
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Loaded(Gdiplus::Bitmap::FromStream(stream));
    // A GDI+ bitmap keeps its own reference to its stream, so the bytes stay for as long as it
    // needs them.
    stream->Release();
    return bitmap;
}

} // namespace

// Popups go first because they point into m_images. The shared list holds bare pointers to the
// same bitmaps, which the member destructors free right after this body.
CCallPopupManager::~CCallPopupManager()
{
    Clear();
    PopupButtonImages().clear();
}

std::unique_ptr<Gdiplus::Bitmap> CCallPopupManager::LoadPopupImage(int resource, const std::string &path)
{
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    if (!path.empty())
        bitmap = Loaded(Gdiplus::Bitmap::FromFile(Utf8ToUtf16(path).c_str()));
    return bitmap ? std::move(bitmap) : LoadResourceImage(resource);
}

void CCallPopupManager::LoadButtonImages(CWnd *parent)
{
    m_parent = parent;
    std::vector<Gdiplus::Image *> &shared = PopupButtonImages();
    // Emptied before the assignments below free the bitmaps of an earlier load.
    shared.clear();
    for (int index = 0; index < kButtonCount; ++index) {
        const SButtonImageFiles &files = kButtonImages[index];
        SPopupButtonImages &images = m_images[index];
        images.index = index;
        images.enabled = LoadPopupImage(files.enabledResource, GetConfFilePath(files.enabledFile));
        images.disabled = LoadPopupImage(files.disabledResource, GetConfFilePath(files.disabledFile));
        // Two entries per button, null ones included, so button i has its enabled image at 2i and
        // its disabled one at 2i + 1: kVCard (2) is at 4 and 5.
        shared.push_back(images.enabled.get());
        shared.push_back(images.disabled.get());
    }
    m_background = LoadPopupImage(kBackgroundResource, GetConfFilePath(kBackgroundFile));
}

CCallPopup *CCallPopupManager::CreatePopup(int personality, const CQXContact &contact, const std::string &callId,
                                           bool voiceMail, bool webPop, bool vCard, const SUserProfile *profile)
{
    auto *popup = new CCallPopup(personality, contact, callId, m_parent, m_background.get(),
                                 profile ? *profile : SUserProfile{}, m_nextSerial++);
    const std::array<RECT, 5> &slots = PopupButtonRects();
    // Appended first and so hit-tested first: where rectangles overlap, the close button wins.
    popup->AppendButton(m_images[kClose], true, slots[kCloseSlot]);
    // Indexed by EButton; ending the call and closing the popup are always possible.
    const bool enabled[kButtonCount] = {voiceMail, webPop, vCard, true, true};
    std::size_t slot = 0;
    for (EButton button : kStripButtons)
        popup->AppendButton(m_images[button], enabled[button], slots[slot++]);
    return popup;
}

void CCallPopupManager::Add(CCallPopup *popup)
{
    if (popup == nullptr)
        return;
    CSingleLock lock(&m_lock);
    m_popups.emplace_back(popup);
}

// The caller must hold m_lock, also while it uses the iterator. `popup` is only compared, never
// dereferenced, so it may point to a popup already deleted.
std::list<std::unique_ptr<CCallPopup>>::iterator CCallPopupManager::Find(const CCallPopup *popup,
                                                                         std::uint64_t serial)
{
    for (auto it = m_popups.begin(); it != m_popups.end(); ++it)
        if (it->get() == popup && (*it)->GetSerial() == serial)
            return it;
    return m_popups.end();
}

// Matches by address alone, so the caller must know that the pointer is still current; Take also
// checks the serial.
void CCallPopupManager::Remove(CCallPopup *popup)
{
    if (popup == nullptr)
        return;
    std::unique_ptr<CCallPopup> removed; // deleted once the lock is released
    CSingleLock lock(&m_lock);
    for (auto it = m_popups.begin(); it != m_popups.end(); ++it) {
        if (it->get() == popup) {
            removed = std::move(*it);
            m_popups.erase(it);
            break;
        }
    }
}

std::unique_ptr<CCallPopup> CCallPopupManager::Take(const CCallPopup *popup, std::uint64_t serial)
{
    CSingleLock lock(&m_lock);
    const auto found = Find(popup, serial);
    if (found == m_popups.end())
        return nullptr;
    // Ownership moves to the caller, so the popup is destroyed wherever the caller lets go of it,
    // outside this lock.
    std::unique_ptr<CCallPopup> taken = std::move(*found);
    m_popups.erase(found);
    return taken;
}

bool CCallPopupManager::Contains(const CCallPopup *popup, std::uint64_t serial)
{
    CSingleLock lock(&m_lock);
    return Find(popup, serial) != m_popups.end();
}

CCallPopup *CCallPopupManager::FindByCallId(const std::string &callId, std::uint64_t *serial)
{
    CSingleLock lock(&m_lock);
    for (const auto &popup : m_popups) {
        if (CString(popup->GetCallId().c_str()).CompareNoCase(callId.c_str()) == 0) {
            // Read under the same lock as the match, so address and serial belong together;
            // without a match `serial` is left as it was.
            if (serial != nullptr)
                *serial = popup->GetSerial();
            return popup.get();
        }
    }
    return nullptr;
}

void CCallPopupManager::Clear()
{
    std::list<std::unique_ptr<CCallPopup>> popups;
    {
        CSingleLock lock(&m_lock);
        popups.swap(m_popups);
    }
}

std::size_t CCallPopupManager::Count()
{
    CSingleLock lock(&m_lock);
    return m_popups.size();
}
