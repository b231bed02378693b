#pragma once
// A modal message box with an optional link that unfolds a details text below the message (the
// main window reports failed service changes with it: the link reveals the server's details). It
// may run on any thread, modally on that thread's own loop. The link is blue and underlined only
// while the pointer rests on it.

#include "platform/image/Bitmap.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Static.h"

#include <string>

class CCustomMessageBox : public CDialog {
public:
    static constexpr UINT IDD = 309;
    static constexpr int kMessageId = 1107;
    static constexpr int kLinkId = 1108;
    static constexpr int kPictureId = 1109;
    static constexpr int kSeparatorId = 1110;
    static constexpr int kDetailsId = 1111;
    static constexpr UINT kPictureBitmap = 312;

    CCustomMessageBox();
    CCustomMessageBox(const std::string &message, const std::string &caption, const std::string &linkText,
                      const std::string &details);
    ~CCustomMessageBox() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;

private:
    void PlaceMessageAndLink();
    LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    void SetLinkUnderline(bool underline);
    void OnLinkClicked();
    RECT ClientRectOf(int id) const;

    std::string m_message;
    std::string m_caption;
    std::string m_linkText;
    std::string m_details;
    HCURSOR m_linkCursor = nullptr;
    int m_hovering = 0;
    CFont m_linkFont;
    CStatic m_link;
    int m_expanded = 0;
    CBitmap m_picture;
};
