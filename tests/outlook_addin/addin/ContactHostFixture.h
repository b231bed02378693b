#pragma once
// The add-in in an Outlook of a chosen version whose user has contacts with business, home and
// mobile numbers, qx-fake-sp as the server and message boxes answered by a script; the user acts
// through the host's driver. Shared by the ribbon's and the contact inspectors' tests.
#include "tests/outlook_addin/addin/AddinHostFixture.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/ui/ScriptedMessageBoxPresenter.h"

#include "testing/hosts_driver/OfficeDriver.h"

namespace addin_host_test {

constexpr const char *kOutlook11 = "11.0.8312.0";
constexpr const char *kOutlook12 = "12.0.6425.1000";
constexpr const char *kOutlook14 = "14.0.4760.1000";
constexpr const char *kLoggedInScript = "session 2\n";
constexpr const char *kLoggedOutScript = "session 0\n";

struct SContactNumbers {
    std::string entryId, name, business, home, mobile;
};

class ContactHostTest : public kiRoOLAddinHostTest {
protected:
    // The user's contacts, replacing any stored before.
    static void StoreContacts(const std::vector<SContactNumbers> &contacts)
    {
        using namespace platform::outlook;
        std::vector<SStoredContact> stored(contacts.size());
        for (std::size_t at = 0; at < contacts.size(); ++at) {
            auto &values = stored[at].values;
            values[keDisplayName] = contacts[at].name;
            values[keBusinessPhone] = contacts[at].business;
            values[keHomePhone] = contacts[at].home;
            values[keMobilePhone] = contacts[at].mobile;
            values[keEntryId] = contacts[at].entryId;
            values[keStoreEntryId] = "00AA";
        }
        ASSERT_TRUE(WriteContactStore(stored));
    }

    // Outlook of `version` (and the stand-in's other `switches`) started with the add-in connected and the
    // server's state applied; the calls of the connection forgotten.
    COutlookHost &Start(const std::string &version, const std::string &script = kLoggedInScript,
                        std::vector<std::string> switches = {})
    {
        EXPECT_EQ(m_control.Script(script), "");
        m_version = version;
        switches.push_back("version=" + version);
        // Each Outlook run's add-in starts the log afresh.
        COutlookHost &host = StartOutlook(switches);
        EXPECT_TRUE(Eventually([] { return Occurrences(Log(), Entry("OnConnection3", "End")) == 1; }));
        m_control.ClearCalls();
        return host;
    }

    // The stand-in's switches from now on, beside the version Outlook started with.
    void Switches(std::vector<std::string> lines) const
    {
        lines.push_back("version=" + m_version);
        outlook_host::Files().SetSwitches(lines);
    }

    // The records the stand-in wrote from the `from`th on.
    static std::vector<std::string> RecordsFrom(std::size_t from)
    {
        const std::vector<std::string> all = Records();
        return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                                 : std::vector<std::string>{};
    }

    // The server's calls of dialling.
    std::vector<std::string> Dialled()
    {
        std::vector<std::string> dialled;
        for (const std::string &call : Calls())
            if (call.rfind("DialNumber", 0) == 0)
                dialled.push_back(call);
        return dialled;
    }

    // The sinks advised on `source` for the events `iid`. The connection point is read directly
    // (its own lock guards it), so this also works once Outlook has ended.
    static std::size_t AdvisedSinks(IUnknown *source, REFIID iid)
    {
        auto *container = dynamic_cast<CConnectionPointContainerImpl *>(source);
        CComPtr<IConnectionPoint> point;
        if (!container || FAILED(container->CConnectionPointContainerImpl::FindConnectionPoint(iid, &point)))
            return 0;
        auto *points = dynamic_cast<CConnectionPoint *>(point.p());
        std::size_t advised = 0;
        for (std::size_t slot = 0; points && slot < points->SlotCount(); ++slot)
            advised += points->SinkAt(slot) != nullptr;
        return advised;
    }

    CScriptedMessageBoxPresenter m_boxes;
    std::string m_version;
};

} // namespace addin_host_test
