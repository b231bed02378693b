/*
 * Puts a picture on a command-bar button by one of two routes, chosen by Outlook's version. Both
 * public overloads load a bitmap and pass it to SetFace, which finds the button's bar and goes on
 * to PasteFace or PutPicture. Ownership of the bitmap travels along: a route that fails deletes
 * it, one that succeeds lists it in m_faces. The label sets keep the traces of the two overloads
 * apart.
 */
#include "outlook_addin/ButtonFaces.h"

#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/ClipboardBackup.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/image/Image.h"
#include "platform/ole/OlePicture.h"

#include <unistd.h>

// How the two overloads differ: their trace labels and log texts, and whether the face may be set
// on a button without a bar.
struct CButtonFaces::SLabels {
    bool barOptional;
    const char *begin;
    const char *noButton;
    const char *noPicture; // logged
    const char *noPictureEnd;
    int putFailedLevel; // "put_Picture failed!"
    const char *putFailedEnd;
    const char *notSetEnd; // the bitmap did not load, or the clipboard is held elsewhere
    const char *done;
};

namespace {

constexpr int kFirstPictureVersion = 10;

// The level can come from a label set, so this calls the logger itself instead of a Trace function
// with its fixed level.
void LogFace(int level, const char *text)
{
    LogErrorEntry(level, 0, "CkiRoOLAddin", "UpdateButtonIcon", text);
}

// Unprotects the bar for the change and protects it again on every way out.
class CUnprotected {
public:
    explicit CUnprotected(CommandBar *bar) : m_bar(bar)
    {
        if (m_bar)
            m_bar->PutProtection(msoBarNoProtection);
    }
    ~CUnprotected()
    {
        // The raw put_ call reports failure by its result, which is dropped here: an exception
        // leaving a destructor would end the process.
        if (m_bar)
            m_bar->put_Protection(msoBarNoCustomize);
    }
    CUnprotected(const CUnprotected &) = delete;
    CUnprotected &operator=(const CUnprotected &) = delete;

private:
    CommandBar *m_bar;
};

// Puts the user's clipboard back on every way out.
class CRestored {
public:
    explicit CRestored(const CClipboardBackup &backup) : m_backup(backup) {}
    ~CRestored() { m_backup.Restore(); }
    CRestored(const CRestored &) = delete;
    CRestored &operator=(const CRestored &) = delete;

private:
    const CClipboardBackup &m_backup;
};

} // namespace

// Values are matched to the members of SLabels by position, so a member added there needs its
// value at the same place in both sets.
const CButtonFaces::SLabels CButtonFaces::kResourceLabels{false,
                                                          "0UpdateButtonIcon",
                                                          "0UpdateButtonIcon0",
                                                          "Could not create picture object!",
                                                          "0UpdateButtonIcon1",
                                                          LOG_INFO,
                                                          "0UpdateButtonIcon2",
                                                          "0UpdateButtonIcon3",
                                                          "0UpdateButtonIcon4"};
// End 1 belongs to the fallback in UpdateButtonIcon, so from there the digits run one ahead of the
// resource set: a failed put_Picture ends with 3 here and with 2 there.
const CButtonFaces::SLabels CButtonFaces::kFileLabels{true,
                                                      "1UpdateButtonIcon",
                                                      "1UpdateButtonIcon0",
                                                      "Error creating picture object!",
                                                      "1UpdateButtonIcon2",
                                                      LOG_ERROR,
                                                      "1UpdateButtonIcon3",
                                                      "1UpdateButtonIcon4",
                                                      "1UpdateButtonIcon5"};

bool CButtonFaces::UpdateButtonIcon(_CommandBarButton *button, UINT resource)
{
    const SLabels &labels = kResourceLabels;
    TraceBegin(labels.begin);
    if (!button) {
        TraceEnd(labels.noButton);
        return false;
    }
    // Width and height 0 without LR_DEFAULTSIZE keep the bitmap's own size.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImage(m_resources, MAKEINTRESOURCE(resource), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    return SetFace(button, bitmap, labels);
}

bool CButtonFaces::UpdateButtonIcon(_CommandBarButton *button, const std::string &fileName,
                                    UINT fallbackResource)
{
    const SLabels &labels = kFileLabels;
    TraceBegin(labels.begin);
    if (!button) {
        TraceEnd(labels.noButton);
        return false;
    }
    const std::string path = GetConfFilePath(fileName);
    const auto bitmap = access(path.c_str(), F_OK) == 0
                            ? static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                             LR_LOADMAP3DCOLORS | LR_LOADFROMFILE))
                            : nullptr;
    // A file that does not load is as good as a missing one.
    if (!bitmap) {
        TraceEnd("1UpdateButtonIcon1");
        // The fallback writes its own begin and end, so a missing file with a good resource traces
        // 1UpdateButtonIcon, 1UpdateButtonIcon1, 0UpdateButtonIcon, 0UpdateButtonIcon4.
        return UpdateButtonIcon(button, fallbackResource);
    }
    return SetFace(button, bitmap, labels);
}

void CButtonFaces::DeleteFaces()
{
    // Pictures set by PutPicture still refer to these bitmaps, so this must wait until the buttons
    // need them no more.
    for (HBITMAP face : m_faces)
        DeleteObject(face);
    m_faces.clear();
}

bool CButtonFaces::SetFace(_CommandBarButton *button, HBITMAP bitmap, const SLabels &labels)
{
    if (!bitmap) {
        LogFace(LOG_ERROR, "The face bitmap did not load");
        TraceEnd(labels.notSetEnd);
        return false;
    }
    CComPtr<CommandBar> bar;
    // With an optional bar the raw get_Parent is used: a failure or a parent of another kind
    // leaves `bar` null, and CUnprotected then does nothing. GetParent raises its error instead.
    if (labels.barOptional) {
        CComPtr<IDispatch> parent;
        if (SUCCEEDED(button->get_Parent(&parent)) && parent)
            parent->QueryInterface(CommandBar::Iid, reinterpret_cast<void **>(&bar));
    } else {
        bar = button->GetParent();
    }
    try {
        return m_version < kFirstPictureVersion ? PasteFace(button, bar, bitmap, labels)
                                                : PutPicture(button, bar, bitmap, labels);
    } catch (...) {
        // The routes delete the bitmap themselves before they return false; a failed paste or
        // protection change raises before the bitmap is listed, so it is deleted here.
        DeleteObject(bitmap);
        throw;
    }
}

bool CButtonFaces::PasteFace(_CommandBarButton *button, CommandBar *bar, HBITMAP bitmap,
                             const SLabels &labels)
{
    // Declared before the clipboard guard and so destroyed after it: the clipboard is put back
    // first, then the bar is protected again.
    CUnprotected unprotected(bar);
    const CClipboardBackup backup;
    // Held by another program: the paste would fail, and emptying it would lose the user's data.
    if (!backup.Taken()) {
        LogFace(LOG_INFO, "The clipboard is held by another program");
        DeleteObject(bitmap);
        TraceEnd(labels.notSetEnd);
        return false;
    }
    HRESULT hr = E_FAIL;
    {
        // This scope ends right after the paste, so the user's data is back before a failed result
        // is raised below.
        const CRestored restored(backup);
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            // The clipboard takes ownership of the handle it accepts, so it gets a copy and
            // `bitmap` stays ours to list. Only a refused copy has to be deleted here.
            const auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
            if (copy && !SetClipboardData(CF_BITMAP, copy))
                DeleteObject(copy);
            // Closed before PasteFace, which has to open the clipboard itself to read the bitmap.
            CloseClipboard();
        }
        hr = button->PasteFace();
    }
    if (FAILED(hr))
        _com_issue_error(hr);
    m_faces.push_back(bitmap);
    TraceEnd(labels.done);
    return true;
}

bool CButtonFaces::PutPicture(_CommandBarButton *button, CommandBar *bar, HBITMAP bitmap,
                              const SLabels &labels)
{
    PICTDESC description;
    description.picType = PICTYPE_BITMAP;
    description.bmp.hbitmap = bitmap;
    CComPtr<IPictureDisp> picture;
    // FALSE leaves the bitmap with us, which is why each failure below deletes it and success
    // lists it.
    if (FAILED(OleCreatePictureIndirect(&description, IPictureDisp::Iid, FALSE,
                                        reinterpret_cast<void **>(&picture)))) {
        LogFace(LOG_ERROR, labels.noPicture);
        DeleteObject(bitmap);
        TraceEnd(labels.noPictureEnd);
        return false;
    }
    CUnprotected unprotected(bar);
    if (FAILED(button->put_Picture(picture))) {
        LogFace(labels.putFailedLevel, "put_Picture failed!");
        // The picture refers to the bitmap, so it goes first.
        picture.Release();
        DeleteObject(bitmap);
        TraceEnd(labels.putFailedEnd);
        return false;
    }
    m_faces.push_back(bitmap);
    TraceEnd(labels.done);
    return true;
}
