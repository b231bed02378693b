/*
 * Answers the application controller's settings calls by handing them to m_model, and adds logic
 * of its own for the two histories and the browser's Dial menu entry. PushToFront holds the
 * ordering rule that dialled numbers and search texts share; it runs inside the model's update
 * calls, on the list they give to the callback. A dialled number is saved by AddDialedNumber,
 * called directly or by m_dialHistoryWriter. Initialize takes the running mark that
 * RemoveIEMenuExtension later gives up, so it has to come first.
 */
#include "control/ApplicationDataController.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char *kDataControllerClassName = "CApplicationDataController";
// The file whose shared lock marks a running server program of the user, in any session.
constexpr const char *kServerProgramMarkFileName = "ServerProgram.running";

// Puts the entry at the front of the history, removing an equal older entry, and keeps at most
// the given number of entries. False when the entry is empty (the history stays as it is).
template <typename Text>
bool PushToFront(std::vector<Text> &history, const Text &entry, std::size_t length)
{
    // The false returned here travels through the update callbacks below, which tell the model by
    // it that there is no change to save.
    if (entry.empty())
        return false;
    const auto same = std::find(history.begin(), history.end(), entry);
    // Erasing before inserting keeps a repeat from pushing out another entry: with ten entries and
    // the seventh used again, the list shrinks to nine and grows back to ten. The erase shifts the
    // later elements, so entry must not refer to an element of history itself.
    if (same != history.end())
        history.erase(same);
    history.insert(history.begin(), entry);
    // The oldest entries are at the back, so cutting the tail drops them: an eleventh number makes
    // the size 11 and resize brings it back to 10.
    if (history.size() > length)
        history.resize(length);
    return true;
}

} // namespace

void CApplicationDataController::Initialize(const std::string &productName, const std::string &programFileName)
{
    m_model.Initialize(productName, programFileName);
    // A mark that cannot be taken does not stop the start: the reason from errno goes to the log,
    // and the caller gets no result to check.
    if (!m_programMark.Take(GetUserApplicationFilePath(kServerProgramMarkFileName)))
        LogEntry(LOG_ERROR, kDataControllerClassName, "Initialize",
                 std::string("This program cannot mark that it runs (") + std::strerror(errno) +
                     "): its end leaves the browser's Dial menu entry.");
}

void CApplicationDataController::AttachObserver(IObserver *observer) { m_model.Attach(observer); }
void CApplicationDataController::DetachObserver(IObserver *observer) { m_model.Detach(observer); }

bool CApplicationDataController::GetConfigData(CConfigData &configData) const
{
    return m_model.GetConfigData(configData);
}

bool CApplicationDataController::GetPortalLoginInfo(SPortalLoginInfo &info) const
{
    return m_model.GetPortalLoginInfo(info);
}

void CApplicationDataController::LoadUserSettings(COptionsConfig &options) { m_model.LoadUserSettings(options); }
bool CApplicationDataController::SaveUserSettings(COptionsConfig &options)
{
    return m_model.SaveUserSettings(options);
}

void CApplicationDataController::UpdateServiceAvailability(const SServiceFlags &flags)
{
    m_model.UpdateServiceAvailability(flags);
}

std::string CApplicationDataController::GetLinkWebpageURL(int index) const { return m_model.GetLinkWebpageURL(index); }
std::string CApplicationDataController::GetLinkWebpageText(int index) const
{
    return m_model.GetLinkWebpageText(index);
}
std::string CApplicationDataController::GetLinkWebpageToolTip(int index) const
{
    return m_model.GetLinkWebpageToolTip(index);
}
bool CApplicationDataController::GetLinkWebpageIsNewGroup(int index) const
{
    return m_model.GetLinkWebpageIsNewGroup(index);
}

bool CApplicationDataController::GetIncrementedIESReferenceCount(int &count)
{
    return m_model.GetIncrementedIESReferenceCount(count);
}
bool CApplicationDataController::GetIncrementedIECCReferenceCount(int &count)
{
    return m_model.GetIncrementedIECCReferenceCount(count);
}
// The leading :: selects the free function of the same name. Without it the name would resolve to
// this member, which would call itself without end.
bool CApplicationDataController::AddIEDialMenuExtension() { return ::AddIEDialMenuExtension(); }
bool CApplicationDataController::RemoveIEMenuExtension()
{
    // One call both gives up the mark and tells whether another program still holds one, so this
    // belongs at the program's end: afterwards this program no longer counts as running for the
    // others.
    if (m_programMark.ReleaseWhileOthersHoldIt()) {
        LogEntry(LOG_INFO, kDataControllerClassName, "RemoveIEMenuExtension",
                 "Another server program of the user runs: the browser's Dial menu entry stays.");
        return false;
    }
    return ::RemoveIEMenuExtension();
}

int CApplicationDataController::LoadOLToolbarLeft(int kind) const { return m_model.LoadOLToolbarLeft(kind); }
int CApplicationDataController::LoadOLToolbarTop(int kind) const { return m_model.LoadOLToolbarTop(kind); }
int CApplicationDataController::LoadOLToolbarWidth(int kind) const { return m_model.LoadOLToolbarWidth(kind); }
int CApplicationDataController::LoadOLToolbarHeight(int kind) const { return m_model.LoadOLToolbarHeight(kind); }
int CApplicationDataController::LoadOLToolbarPosition(int kind) const
{
    return m_model.LoadOLToolbarPosition(kind);
}
int CApplicationDataController::LoadOLToolbarRowIndex(int kind) const
{
    return m_model.LoadOLToolbarRowIndex(kind);
}
// The save methods return nothing, so a caller cannot tell from them whether the value reached the
// store.
void CApplicationDataController::SaveOLToolbarLeft(int kind, int value) { m_model.SaveOLToolbarLeft(kind, value); }
void CApplicationDataController::SaveOLToolbarTop(int kind, int value) { m_model.SaveOLToolbarTop(kind, value); }
void CApplicationDataController::SaveOLToolbarWidth(int kind, int value) { m_model.SaveOLToolbarWidth(kind, value); }
void CApplicationDataController::SaveOLToolbarHeight(int kind, int value)
{
    m_model.SaveOLToolbarHeight(kind, value);
}
void CApplicationDataController::SaveOLToolbarPosition(int kind, int value)
{
    m_model.SaveOLToolbarPosition(kind, value);
}
void CApplicationDataController::SaveOLToolbarRowIndex(int kind, int value)
{
    m_model.SaveOLToolbarRowIndex(kind, value);
}

std::vector<std::string> CApplicationDataController::GetDialedNumbers() const
{
    // Pending first: a number the writer saves meanwhile is then in one list or the other (it leaves
    // the pending ones only once stored).
    const std::vector<std::string> pending = m_dialHistoryWriter.Pending();
    // This is a local copy, so merging the pending numbers changes only what the caller sees. Each
    // one is pushed to the front in turn, so the last pending number ends up first: stored A, B
    // with pending B, C gives B, A and then C, B, A. A number present in both lists shows once.
    std::vector<std::string> history = m_model.LoadDialMRU();
    for (const std::string &number : pending)
        PushToFront(history, number, kHistoryLength);
    return history;
}
std::vector<std::u16string> CApplicationDataController::GetSearchKeys() const { return m_model.LoadSearchMRU(); }

bool CApplicationDataController::AddDialedNumber(const std::string &number)
{
    // True when the number is stored first, or was first already.
    bool unchanged = false;
    // The callback sets unchanged only for an empty number, which then counts as success although
    // nothing is saved. A number that is already first still reports a change. If the callback
    // does not run, unchanged stays false and the model's result decides.
    const bool stored = m_model.UpdateDialMRU([&](std::vector<std::string> &history) {
        unchanged = !PushToFront(history, number, kHistoryLength);
        return !unchanged;
    });
    return unchanged || stored;
}

void CApplicationDataController::AddDialedNumberLater(const std::string &number, std::function<void()> done)
{
    if (number.empty()) {
        // Calling an empty std::function throws, so a caller with nothing to run afterwards may
        // pass none with an empty number.
        if (done)
            done();
        return;
    }
    m_dialHistoryWriter.Add(number, std::move(done));
}

void CApplicationDataController::StopDialHistoryWriter() { m_dialHistoryWriter.Stop(); }

void CApplicationDataController::AddSearchKey(const std::u16string &text)
{
    // The callback refers to text by reference and is valid only during this call. Unlike
    // AddDialedNumber, the result of the save is not passed on.
    m_model.UpdateSearchMRU(
        [&](std::vector<std::u16string> &history) { return PushToFront(history, text, kHistoryLength); });
}
