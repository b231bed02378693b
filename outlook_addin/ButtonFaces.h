#pragma once
// CButtonFaces: the pictures on the add-in's command-bar buttons. Outlook before version 10 takes
// a face only by pasting it from the clipboard: what the clipboard held is copied around the paste
// and put back (CClipboardBackup), and the paste is left out while another program holds the
// clipboard. From version 10 on the face is set as a picture that does not own its bitmap; the
// bitmaps stay alive, listed here, until Outlook quits (DeleteFaces).
//
// The button's bar is unprotected for the change and protected again (msoBarNoCustomize) on every
// way out. A bitmap that does not load changes nothing. A failing PasteFace, parent bar or
// Protection raises its COM error to the caller, after the clipboard and the bar were restored.

#include "platform/office/CommandBars.h"

#include <string>
#include <vector>

class CButtonFaces {
public:
    // `resources`: the module whose bitmaps are the faces; `outlookVersion`: Outlook's major
    // version.
    CButtonFaces(HINSTANCE resources, int outlookVersion) : m_resources(resources), m_version(outlookVersion)
    {
    }
    CButtonFaces(const CButtonFaces &) = delete;
    CButtonFaces &operator=(const CButtonFaces &) = delete;

    // The face from the bitmap resource; true when it was set.
    bool UpdateButtonIcon(_CommandBarButton *button, UINT resource);
    // The face from a bitmap file of the installation's conf folder; a file that is missing or
    // does not load gives the resource's face.
    bool UpdateButtonIcon(_CommandBarButton *button, const std::string &fileName, UINT fallbackResource);
    // Outlook quits: every face bitmap goes.
    void DeleteFaces();
    std::size_t FaceCount() const { return m_faces.size(); }

private:
    struct SLabels;
    static const SLabels kResourceLabels;
    static const SLabels kFileLabels;

    bool SetFace(_CommandBarButton *button, HBITMAP bitmap, const SLabels &labels);
    bool PasteFace(_CommandBarButton *button, CommandBar *bar, HBITMAP bitmap, const SLabels &labels);
    bool PutPicture(_CommandBarButton *button, CommandBar *bar, HBITMAP bitmap, const SLabels &labels);

    HINSTANCE m_resources;
    int m_version;
    std::vector<HBITMAP> m_faces;
};
