#pragma once
// The message-box presenter that tests drive: it records every box, answers from a script of
// queued answers (the default button when the script is empty), and can hold boxes open until
// the test closes them, for tests of what happens while a box is open. Installs itself for its
// lifetime.

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageBox.h"

#include <deque>
#include <mutex>

class CScriptedMessageBoxPresenter : public IMessageBoxPresenter {
public:
    CScriptedMessageBoxPresenter();
    ~CScriptedMessageBoxPresenter() override;

    // The next boxes get these answers, in order.
    void QueueAnswer(int answer);
    // While holding, every box stays open until CloseBox; the thread that shows it keeps serving
    // messages sent to it, as a modal box's loop would.
    void HoldBoxes(bool hold);
    // Waits until a held box is open; false after `milliseconds` without one.
    bool WaitForOpenBox(DWORD milliseconds);
    // Closes the oldest held box with `answer`.
    void CloseBox(int answer);

    std::vector<SMessageBoxRequest> Shown() const;
    std::size_t OpenCount() const;

    int Present(const SMessageBoxRequest &request) override;

private:
    struct SOpenBox {
        HANDLE closed;
        int answer;
    };

    mutable std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<SMessageBoxRequest> m_shown;
    std::deque<SOpenBox *> m_open;
    bool m_hold = false;
    HANDLE m_opened; // auto-reset: a box has opened
};
