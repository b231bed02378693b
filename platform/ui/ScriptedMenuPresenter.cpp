/*
 * Plays the user's part at menus: tests queue answers, and Present records each menu and uses up
 * one answer for it. A single mutex guards both script and record, so the test and the thread
 * showing menus may differ.
 */
#include "platform/ui/ScriptedMenuPresenter.h"

CScriptedMenuPresenter::CScriptedMenuPresenter() { SetMenuPresenter(this); }

CScriptedMenuPresenter::~CScriptedMenuPresenter() { SetMenuPresenter(nullptr); }

void CScriptedMenuPresenter::ChooseId(UINT id)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(SAnswer{id, {}, false});
}

void CScriptedMenuPresenter::ChooseText(const std::string &text)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(SAnswer{0, text, true});
}

void CScriptedMenuPresenter::Dismiss() { ChooseId(0); }

std::vector<SShownMenu> CScriptedMenuPresenter::Shown() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

UINT CScriptedMenuPresenter::Present(const SShownMenu &menu)
{
    std::lock_guard lock(m_lock);
    m_shown.push_back(menu);
    if (m_answers.empty())
        return 0;
    const SAnswer answer = m_answers.front();
    // The answer is spent even if its text matches no item, so it never carries over to the next
    // menu.
    m_answers.pop_front();
    if (!answer.byText)
        return answer.id;
    for (const SShownMenuItem &item : menu.items)
        if (!item.separator && item.text == answer.text)
            return item.id;
    return 0;
}
