#pragma once
// The password dialog as a script: each modal run takes the next step (a result, and maybe a
// password change it sends first, as the real dialog does on OK); every call is recorded. A run
// can also stay open, as a user who does not answer leaves it, until a close is posted.

#include "connection/SocketManager.h"
#include "control/ChangePasswordPage.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyRequest.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace testing_application {

class CScriptedChangePasswordPage : public IChangePasswordPage {
public:
    struct SStep {
        int result;
        std::string newPassword; // sent as a change when not empty
    };

    CScriptedChangePasswordPage(CZRIManager &zri, CSocketManager &socket, std::string user,
                                std::string oldPassword)
        : m_zri(zri), m_socket(socket), m_user(std::move(user)), m_oldPassword(std::move(oldPassword))
    {
    }

    // The steps of the next runs; the counts start again.
    void Script(std::vector<SStep> steps)
    {
        std::lock_guard lock(m_lock);
        m_steps.assign(steps.begin(), steps.end());
        m_runs = 0;
    }

    void SetDaysToExpiry(int days) override
    {
        std::lock_guard lock(m_lock);
        m_days = days;
    }
    int GetDaysToExpiry() const override
    {
        std::lock_guard lock(m_lock);
        return m_days;
    }
    int GetExpiryWarningDays() const override { return warningDays; }
    void SetError(int code, const std::string &text) override
    {
        std::lock_guard lock(m_lock);
        m_errors.push_back(std::to_string(code) + text);
    }
    void OnPasswordChanged() override
    {
        std::lock_guard lock(m_lock);
        ++m_changed;
    }
    // The next run stays open until PostClose, then ends as cancelled.
    void HoldNextRunOpen()
    {
        std::lock_guard lock(m_lock);
        m_holdNext = true;
    }
    bool IsOpen() const
    {
        std::lock_guard lock(m_lock);
        return m_open;
    }

    void Initialize(COptionsConfig *, CCriticalSection *, CZRIManager *, CSocketManager *) override {}

    INT_PTR DoModal() override
    {
        SStep step{kCancelled, ""};
        {
            std::unique_lock lock(m_lock);
            ++m_runs;
            if (m_holdNext) {
                m_holdNext = false;
                m_open = true;
                m_closed.wait(lock, [&] { return !m_open; });
                return kCancelled;
            }
            if (!m_steps.empty()) {
                step = m_steps.front();
                m_steps.pop_front();
            }
        }
        if (!step.newPassword.empty()) {
            CZRIPasswordModifyRequest request;
            if (m_zri.PreparePasswordModifyRequest(request, m_user, m_oldPassword, step.newPassword))
                m_socket.Send(&request);
        }
        return step.result;
    }
    bool HasWindow() const override { return hasWindow; }
    void BringToTop() override { ++broughtToTop; }
    bool IsWindowEnabled() const override { return hasWindow || IsOpen(); }
    void PostClose() override
    {
        std::lock_guard lock(m_lock);
        if (!m_open && !hasWindow)
            return; // no run is on: nothing to close
        ++closes;
        m_open = false;
        m_closed.notify_all();
    }

    int Closes() const
    {
        std::lock_guard lock(m_lock);
        return closes;
    }
    int Runs() const
    {
        std::lock_guard lock(m_lock);
        return m_runs;
    }
    int Changes() const
    {
        std::lock_guard lock(m_lock);
        return m_changed;
    }
    std::vector<std::string> Errors() const
    {
        std::lock_guard lock(m_lock);
        return m_errors;
    }

    int warningDays = 1;
    // An open window (on another thread): runs bring it to the top, a logout closes it.
    bool hasWindow = false;
    int broughtToTop = 0;
    int closes = 0; // guarded by m_lock

private:
    CZRIManager &m_zri;
    CSocketManager &m_socket;
    std::string m_user;
    std::string m_oldPassword;
    mutable std::mutex m_lock;
    std::deque<SStep> m_steps;
    int m_days = kNeverExpires;
    int m_runs = 0;
    int m_changed = 0;
    std::vector<std::string> m_errors;
    bool m_holdNext = false;
    bool m_open = false;
    std::condition_variable m_closed;
};

} // namespace testing_application
