/*
 * Runs the three client processes and turns the lines they send into answers a caller can wait
 * for. Start brings them up one by one. From then on OnLine and OnEnded, called on reader threads,
 * update a client's state under m_lock and signal m_changed, the condition Start and Act sleep on.
 * Shown lines skip that state and go straight to the observer. The public user acts only compose a
 * text for Act.
 */
#include "testing/desktop_session/DesktopClients.h"

#include "testing/support/Deadline.h"

#include <stdexcept>

namespace desktop_session {
namespace {

// How long a client may take to start (Outlook's add-in starts the server program), and to do an
// act.
constexpr auto kStartPatience = std::chrono::seconds(60);
constexpr auto kActPatience = std::chrono::seconds(30);

constexpr const char *kStartOrder[] = {"outlook", "browser", "firefox"};
constexpr const char *kEndOrder[] = {"outlook", "firefox", "browser"};

} // namespace

CDesktopClients::CDesktopClients(const SClientLibraries &libraries) : m_libraries(libraries) {}

CDesktopClients::~CDesktopClients() { End(); }

void CDesktopClients::Start(SObserver observer)
{
    // Set before a process exists, as the reader threads use m_observer without the lock.
    m_observer = std::move(observer);
    for (const char *name : kStartOrder) {
        auto owned = std::make_unique<SClient>();
        SClient &client = *owned;
        client.name = name;
        {
            // Listed before its process starts, so that End finds it after a failed start too. The
            // unique_ptr keeps the SClient in place while the vector grows, and the callbacks
            // below hold a reference to it.
            std::lock_guard lock(m_lock);
            m_clients.push_back(std::move(owned));
        }
        client.process = std::make_unique<qxsp_test::CPeerProcess>(
            std::vector<std::string>{m_libraries.clientProgram, name},
            qxsp_test::SPeerObserver{[this, &client](const std::string &line) { OnLine(client, line); },
                                     [this, &client] { OnEnded(client); }});
        std::unique_lock lock(m_lock);
        if (client.process->Pid() <= 0)
            client.ended = true;
        m_changed.wait_for(lock, testing_support::Scaled(kStartPatience),
                           [&] { return client.ready || client.ended; });
        // Clients already up keep running after the throw, until End or the destructor ends them.
        if (!client.ready)
            throw std::runtime_error(std::string("the ") + name + " client did not start");
    }
}

std::vector<std::pair<std::string, pid_t>> CDesktopClients::Processes() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::pair<std::string, pid_t>> processes;
    for (const auto &client : m_clients)
        if (client->process)
            processes.emplace_back(client->name, client->process->Pid());
    return processes;
}

std::string CDesktopClients::End()
{
    std::string failure;
    for (const char *name : kEndOrder) {
        SClient *client = Find(name);
        if (!client || !client->process)
            continue;
        {
            std::lock_guard lock(m_lock);
            // Must come before Wait, or OnEnded would report this end to the observer as
            // unexpected.
            client->ending = true;
        }
        // Waits without m_lock, which OnLine and OnEnded need while the client finishes.
        const int code = client->process->Wait();
        client->process.reset();
        if (code != 0)
            failure += std::string(failure.empty() ? "" : "; ") + "the " + name +
                       " client ended with exit code " + std::to_string(code);
    }
    return failure;
}

void CDesktopClients::OnLine(SClient &client, const std::string &line)
{
    const SClientMessage message = ParseClientMessage(line);
    if (message.kind == SClientMessage::EKind::Shown) {
        if (m_observer.shown)
            m_observer.shown(client.name, message.line, message.at);
        return;
    }
    std::lock_guard lock(m_lock);
    if (message.kind == SClientMessage::EKind::Ready)
        client.ready = true;
    else if (message.kind == SClientMessage::EKind::Done)
        client.done[message.command] = message.done;
    m_changed.notify_all();
}

void CDesktopClients::OnEnded(SClient &client)
{
    bool unexpected;
    {
        std::lock_guard lock(m_lock);
        client.ended = true;
        unexpected = !client.ending;
        m_changed.notify_all();
    }
    // Told after m_lock is released, so that the observer can call Processes, which takes it.
    if (unexpected && m_observer.ended)
        m_observer.ended(client.name);
}

CDesktopClients::SClient *CDesktopClients::Find(const std::string &name)
{
    std::lock_guard lock(m_lock);
    for (const auto &client : m_clients)
        if (client->name == name)
            return client.get();
    return nullptr;
}

bool CDesktopClients::Act(const std::string &name, const std::string &act)
{
    SClient *client = Find(name);
    if (!client || !client->process)
        return false;
    int number;
    {
        std::lock_guard lock(m_lock);
        if (client->ended)
            return false;
        // The client program counts the lines it reads from 1 too, so the nth act is answered as
        // command n.
        number = ++client->sent;
    }
    client->process->Send(act);
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, testing_support::Scaled(kActPatience),
                       [&] { return client->done.count(number) || client->ended; });
    // A late answer stays under its own number: if act 3 times out, its answer cannot pass for
    // that of act 4.
    const auto answer = client->done.find(number);
    return answer != client->done.end() && answer->second;
}

bool CDesktopClients::ClickOutlook(const std::string &tag) { return Act("outlook", "click " + tag); }

bool CDesktopClients::TypeIntoOutlook(const std::string &tag, const std::string &text)
{
    return Act("outlook", "type " + tag + "|" + text);
}

bool CDesktopClients::TypeIntoBrowserSearch(const std::string &text)
{
    return Act("browser", "search " + text);
}

bool CDesktopClients::PickBrowserLine(int index)
{
    return Act("browser", "pick-line " + std::to_string(index));
}

bool CDesktopClients::ClickBrowserCallControl(int command)
{
    return Act("browser", "click-call-control " + std::to_string(command));
}

bool CDesktopClients::CallFirefox(const std::string &exported, int number)
{
    // With "Dial" and 2 this sends "call Dial 2"; the client splits at the first space, so the
    // exported name must hold none.
    return Act("firefox", "call " + exported + " " + std::to_string(number));
}

} // namespace desktop_session
