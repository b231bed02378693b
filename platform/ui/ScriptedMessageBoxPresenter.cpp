/*
 * Answers message boxes either at once from the queue or by blocking the showing thread until a
 * test closes the box. When holding, Present links a record on its own stack into the open list,
 * signals m_opened and waits on the record's event. CloseBox unlinks the oldest record, stores the
 * answer and sets that event.
 */
#include "platform/ui/ScriptedMessageBoxPresenter.h"

CScriptedMessageBoxPresenter::CScriptedMessageBoxPresenter()
    : m_opened(CreateEvent(nullptr, FALSE, FALSE, nullptr))
{
    SetMessageBoxPresenter(this);
}

CScriptedMessageBoxPresenter::~CScriptedMessageBoxPresenter()
{
    SetMessageBoxPresenter(nullptr);
    CloseHandle(m_opened);
}

void CScriptedMessageBoxPresenter::QueueAnswer(int answer)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(answer);
}

void CScriptedMessageBoxPresenter::HoldBoxes(bool hold)
{
    std::lock_guard lock(m_lock);
    m_hold = hold;
}

bool CScriptedMessageBoxPresenter::WaitForOpenBox(DWORD milliseconds)
{
    if (OpenCount() > 0)
        return true;
    // The auto-reset event releases one waiter per signal; the second count finds a box whose
    // signal another waiter has taken.
    return WaitForSingleObject(m_opened, milliseconds) == WAIT_OBJECT_0 || OpenCount() > 0;
}

void CScriptedMessageBoxPresenter::CloseBox(int answer)
{
    std::lock_guard lock(m_lock);
    if (m_open.empty())
        return;
    SOpenBox *box = m_open.front();
    m_open.pop_front();
    // The answer goes in before the event is set, because Present may return as soon as it wakes,
    // and the record dies with its stack frame.
    box->answer = answer;
    SetEvent(box->closed);
}

std::vector<SMessageBoxRequest> CScriptedMessageBoxPresenter::Shown() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

std::size_t CScriptedMessageBoxPresenter::OpenCount() const
{
    std::lock_guard lock(m_lock);
    return m_open.size();
}

int CScriptedMessageBoxPresenter::Present(const SMessageBoxRequest &request)
{
    SOpenBox box{nullptr, 0};
    {
        std::lock_guard lock(m_lock);
        m_shown.push_back(request);
        if (!m_hold) {
            if (m_answers.empty())
                return MessageBoxDefaultAnswer(request.type);
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        box.closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_open.push_back(&box);
    }
    SetEvent(m_opened);
    WaitForSingleObject(box.closed, INFINITE); // serves sent messages meanwhile
    CloseHandle(box.closed);
    return box.answer;
}
