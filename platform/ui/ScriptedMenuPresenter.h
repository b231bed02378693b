#pragma once
// The menu presenter that tests drive: it records every menu tracked and answers from a script of
// queued answers (choose an item by id or by text, or dismiss); with the script empty it dismisses
// the menu. Installs itself for its lifetime.

#include "platform/ui/Menus.h"

#include <deque>
#include <mutex>

class CScriptedMenuPresenter : public IMenuPresenter {
public:
    CScriptedMenuPresenter();
    ~CScriptedMenuPresenter() override;
    CScriptedMenuPresenter(const CScriptedMenuPresenter &) = delete;
    CScriptedMenuPresenter &operator=(const CScriptedMenuPresenter &) = delete;

    // The next menus get these answers, in order.
    void ChooseId(UINT id);
    // The first item with exactly this text; a menu without one is dismissed.
    void ChooseText(const std::string &text);
    void Dismiss();

    std::vector<SShownMenu> Shown() const;

    UINT Present(const SShownMenu &menu) override;

private:
    struct SAnswer {
        UINT id = 0;
        std::string text;
        bool byText = false;
    };

    mutable std::mutex m_lock;
    std::deque<SAnswer> m_answers;
    std::vector<SShownMenu> m_shown;
};
