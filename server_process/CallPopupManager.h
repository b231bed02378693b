#pragma once
// The open incoming-call popups of the main window, and the images their button strips are
// drawn from. The list is guarded by one lock: the controller's thread finds, creates and adds
// popups; the window's thread shows, closes and deletes them. A popup found on another thread is
// only ever named to the window's thread (by address and serial), never used there.

#include "server_process/CallPopup.h"

#include "platform/sync/CriticalSection.h"

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <string>

class CCallPopupManager {
public:
    // The buttons, by index.
    enum EButton { kVoiceMail = 0, kWebPop = 1, kVCard = 2, kEndCall = 3, kClose = 4, kButtonCount = 5 };

    CCallPopupManager() = default;
    ~CCallPopupManager();
    CCallPopupManager(const CCallPopupManager &) = delete;
    CCallPopupManager &operator=(const CCallPopupManager &) = delete;

    // Start-up, on the window's thread: the parent of every popup, the images of the five buttons
    // and the background.
    void LoadButtonImages(CWnd *parent);
    // The image of the file at `path` (skipped when empty) in the installation's conf folder,
    // else the built-in "IMAGE" resource `resource` of this program; null when neither loads.
    static std::unique_ptr<Gdiplus::Bitmap> LoadPopupImage(int resource, const std::string &path);

    // A new popup for the call with the close button and the four strip buttons; not yet listed.
    CCallPopup *CreatePopup(int personality, const CQXContact &contact, const std::string &callId, bool voiceMail,
                            bool webPop, bool vCard, const SUserProfile *profile);
    // Lists a popup (null is ignored).
    void Add(CCallPopup *popup);
    // Unlists and deletes a listed popup; anything else (null, one no longer listed) is ignored.
    void Remove(CCallPopup *popup);
    // The listed popup with this address and serial, taken out of the list; null when there is
    // none (it was closed already, and the address may since belong to another popup).
    std::unique_ptr<CCallPopup> Take(const CCallPopup *popup, std::uint64_t serial);
    // Whether that popup (address and serial) is listed.
    bool Contains(const CCallPopup *popup, std::uint64_t serial);
    // The first listed popup of the call, its id compared ignoring case; null when none. Use the
    // result on the window's thread only; another thread takes the serial with it.
    CCallPopup *FindByCallId(const std::string &callId, std::uint64_t *serial = nullptr);
    // Deletes every popup.
    void Clear();
    std::size_t Count();

    Gdiplus::Bitmap *GetBackground() const { return m_background.get(); }

private:
    std::list<std::unique_ptr<CCallPopup>>::iterator Find(const CCallPopup *popup, std::uint64_t serial);

    CWnd *m_parent = nullptr;
    std::array<SPopupButtonImages, kButtonCount> m_images;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    std::atomic<std::uint64_t> m_nextSerial{1};
    CCriticalSection m_lock;
    std::list<std::unique_ptr<CCallPopup>> m_popups; // guarded by m_lock
};
