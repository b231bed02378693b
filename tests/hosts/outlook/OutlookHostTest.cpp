// The Outlook stand-in in the test's process: the test add-in's life in it, the object model as
// the add-ins call it, the events of the host's operations and the thread check.
#include "tests/hosts/outlook/OutlookHostFixture.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"

#include "testing/support/Deadline.h"

#include <functional>

namespace {

using outlook_host::COutlookHost;
using outlook_host::EMailForm;

// Runs the host inside the test process and checks the results of its operations, the state of its
// object model and two logs: the host's records and the add-in's. Start builds the host, and code
// that touches its objects goes through host.Run, which executes it on the host's main thread.
// Passing MainThreadId to AddInCalls checks the thread as well, since a line from another thread
// keeps its suffix and fails an exact match. Switches alter or fail single members; setting a new
// list replaces the one before.
constexpr const char *kAddIn = "addin QxTest.OutlookAddIn ";

TEST_F(OutlookHostTest, LoadsTheAddInOnTheMainThreadAndShutsItDownInOrder)
{
    COutlookHost &host = Start();
    const DWORD main = host.MainThreadId();
    std::vector<std::string> calls = AddInCalls(main);
    // Stops the test here if the log is too short, as the next line indexes into it.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "OnConnection mode=1 version=12.0.6425.1000");
    EXPECT_GT(Find(calls, "OnAddInsUpdate"), 0);
    // Find gives -1 for a missing line, so a lost OnStartupComplete fails this comparison too.
    EXPECT_GT(Find(calls, "OnStartupComplete"), Find(calls, "OnAddInsUpdate"));

    host.Quit();
    calls = AddInCalls(main);
    // The positions are compared as a chain: explorer close, Quit, OnBeginShutdown,
    // OnDisconnection, unload. A missing step is -1 and breaks the chain at that link.
    const long close = Find(calls, "explorer Close");
    const long quit = Find(calls, "Quit");
    const long shutdown = Find(calls, "OnBeginShutdown");
    const long disconnection = Find(calls, "OnDisconnection mode=0");
    const long unloaded = Find(calls, "unloaded");
    EXPECT_GT(close, 0);
    EXPECT_GT(quit, close);
    EXPECT_GT(shutdown, quit);
    EXPECT_GT(disconnection, shutdown);
    EXPECT_GT(unloaded, disconnection);
    // Index size - 2 is the last record but one: exactly one record follows the release of the
    // add-ins.
    EXPECT_EQ(Find(Records(), "add-ins released"), static_cast<long>(Records().size()) - 2);
}

TEST_F(OutlookHostTest, ReconnectingAnAddInGivesASecondConnection)
{
    COutlookHost &host = Start();
    EXPECT_EQ(host.DisconnectAddIn(kTestAddInProgId), S_OK);
    EXPECT_EQ(host.DisconnectAddIn(kTestAddInProgId), E_INVALIDARG); // no longer connected
    EXPECT_EQ(host.ConnectAddIn(kTestAddInProgId), S_OK);
    const std::vector<std::string> calls = AddInCalls(host.MainThreadId());
    // The modes differ from those of a plain run: disconnecting while the host runs gives mode 1
    // instead of shutdown's 0, and connecting after startup gives mode 0 instead of startup's 1.
    EXPECT_GT(Find(calls, "OnDisconnection mode=1"), 0);
    EXPECT_GT(Find(calls, "OnConnection mode=0 version=12.0.6425.1000"),
              Find(calls, "OnDisconnection mode=1"));
}

TEST_F(OutlookHostTest, AFailingConnectionIsRecordedAndTheAddInReleased)
{
    // Has to precede Start, because the add-in is connected while the host starts.
    standin::CStandInFiles("testaddin").SetSwitches({"fail OnConnection"});
    COutlookHost &host = Start();
    const std::vector<std::string> records = Records();
    // 0x80004005 is E_FAIL, the result the add-in's OnConnection returned.
    EXPECT_GE(Find(records, std::string(kAddIn) + "OnConnection 1 0x80004005"), 0);
    EXPECT_GE(Find(records, std::string(kAddIn) + "released after a failed connection"), 0);
    EXPECT_EQ(Find(AddInCalls(host.MainThreadId()), "OnStartupComplete"), -1);
    // An add-in whose connection failed does not count as connected, so there is nothing to
    // disconnect.
    EXPECT_EQ(host.DisconnectAddIn(kTestAddInProgId), E_INVALIDARG);
}

TEST_F(OutlookHostTest, TheKnobsShapeTheApplication)
{
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        const char *firstCall; // the add-in's first record line
        bool explorer;
        HRESULT applicationQuery;
    };
    const SCase cases[] = {
        {"the default", {}, "OnConnection mode=1 version=12.0.6425.1000", true, S_OK},
        {"another version, whole",
         {"version=14.0.4760.1000"},
         "OnConnection mode=1 version=14.0.4760.1000",
         true,
         S_OK},
        {"no explorer", {"explorer=none"}, "OnConnection mode=1 version=12.0.6425.1000", false, S_OK},
        {"a refused _Application",
         {"_Application=refused"},
         "OnConnection mode=1 without _Application 0x80004002",
         true,
         E_NOINTERFACE},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        SetSwitches(each.switches);
        // The add-in's log runs on from case to case. This count is taken after the previous host
        // has ended, so it covers that host's shutdown lines, and dropping that many leaves the
        // lines of this case.
        const std::size_t before = standin::CStandInFiles("testaddin").Records().size();
        COutlookHost &host = Start();
        std::vector<std::string> calls = AddInCalls(host.MainThreadId());
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], each.firstCall);
        // Compares two booleans, so the line must be present without an explorer and absent with
        // one.
        EXPECT_EQ(Find(calls, "no explorer") >= 0, !each.explorer);
        host.Run([&] {
            // Uses the object itself rather than a queried interface, which keeps it reachable in
            // the case where the query for _Application is refused.
            auto &application = host.Application();
            CComPtr<_Application> typed;
            EXPECT_EQ(application.QueryInterface(_Application::Iid, reinterpret_cast<void **>(&typed)),
                      each.applicationQuery);
            IDispatch *explorer = nullptr;
            // Having no explorer is not an error: the call still returns S_OK and leaves the
            // pointer null.
            EXPECT_EQ(application.ActiveExplorer(&explorer), S_OK);
            EXPECT_EQ(explorer != nullptr, each.explorer);
            if (explorer)
                explorer->Release();
        });
        // Start builds the new host before its assignment destroys the old one. Ending the host
        // here keeps two of them from being alive at once.
        EndHost();
    }
}

TEST_F(OutlookHostTest, StartingCreatesTheOfficeKeyOfItsVersion)
{
    SetSwitches({"version=11.0.8200.0"});
    Start();
    HKEY key = nullptr;
    // The key takes the first two parts of the version: 11.0.8200.0 gives 11.0.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(OutlookHostTest, SelectingAContactFiresSelectionChangeWithTheContact)
{
    COutlookHost &host = Start();
    EXPECT_EQ(host.Select(1, {"0a1b"}), S_OK); // ids compare without regard to case
    const std::vector<std::string> calls = AddInCalls(host.MainThreadId());
    const long change = Find(calls, "explorer SelectionChange");
    // Guards the index below: with -1 for a missing line, change + 1 would be 0 and the wrong line
    // would be compared.
    ASSERT_GT(change, 0);
    // The add-in logs the selected contact directly after the event, with the numbers the fixture
    // stored for Ann Archer.
    EXPECT_EQ(calls[static_cast<std::size_t>(change + 1)],
              "selection 1: Ann Archer business=555 0102 home=555 0101 mobile=555 0103");
    // An unknown contact id and an unknown explorer number are refused with the same code.
    EXPECT_EQ(host.Select(1, {"ffff"}), E_INVALIDARG);
    EXPECT_EQ(host.Select(7, {"0A1B"}), E_INVALIDARG);
}

// An explorer shows the Inbox, a folder of mail, and selects a mail item beside a contact.
TEST_F(OutlookHostTest, TheInboxHoldsMailAndAMailItemCanBeSelected)
{
    COutlookHost &host = Start();
    ASSERT_EQ(host.SwitchFolder(1, "Inbox"), S_OK);
    // The selection keeps the order given here, and Item counts from 1: the mail is item 1 and the
    // contact item 2.
    EXPECT_EQ(host.Select(1, {COutlookHost::kMailItem, "0A1B"}), S_OK);
    host.Run([&] {
        CComPtr<_Explorer> explorer = App(host).ActiveExplorer();
        EXPECT_EQ(explorer->GetCurrentFolder()->GetDefaultItemType(), olMailItem);
        EXPECT_EQ(std::string(explorer->GetCurrentFolder()->GetName()), "Inbox");
        CComPtr<Selection> selection = explorer->GetSelection();
        ASSERT_EQ(selection->GetCount(), 2);
        EXPECT_TRUE(As<_MailItem>(selection->Item(1)));
        EXPECT_FALSE(As<_ContactItem>(selection->Item(1)));
        EXPECT_TRUE(As<_ContactItem>(selection->Item(2)));
    });
    // Switching back shows that the default item type follows the folder on display.
    ASSERT_EQ(host.SwitchFolder(1, "Contacts"), S_OK);
    host.Run([&] {
        EXPECT_EQ(App(host).ActiveExplorer()->GetCurrentFolder()->GetDefaultItemType(), olContactItem);
    });
}

// "fail <member>" fails a contact's getter of the member too, unrecorded.
TEST_F(OutlookHostTest, AContactsGetterFailsByItsSwitch)
{
    COutlookHost &host = Start();
    // Set after Start: the getter obeys a switch that arrives while the host is already running.
    SetSwitches({"fail HomeTelephoneNumber"});
    const std::size_t before = Records().size();
    host.Run([&] {
        CComPtr<_ContactItem> contact = As<_ContactItem>(App(host).GetNamespace("MAPI")->GetItemFromID("0A1B", ""));
        ASSERT_TRUE(contact);
        BSTR number = nullptr;
        // The raw getter is called so that its HRESULT can be compared; on failure the out pointer
        // must still be null. The mobile number read below shows that the other getters go on
        // working.
        EXPECT_EQ(contact->get_HomeTelephoneNumber(&number), E_FAIL);
        EXPECT_EQ(number, nullptr);
        EXPECT_EQ(std::string(contact->GetMobileTelephoneNumber()), "555 0103");
    });
    const std::vector<std::string> records = Records();
    // Counting from the earlier size leaves out anything recorded before the failing call.
    EXPECT_EQ(std::count(records.begin() + static_cast<long>(before), records.end(), "HomeTelephoneNumber"), 0);
}

TEST_F(OutlookHostTest, AMailInspectorFiresNewInspectorAndItsItemGoesAtClose)
{
    struct SCase {
        EMailForm form;
        const char *newInspector;
        const char *ribbonAsked; // the ribbon type asked for the first inspector of its type
    };
    // The order of the cases matters. Plain and rich text mails are sent mails like HtmlRead,
    // whose case has already made the host ask for the read ribbon, so they expect no further
    // GetCustomUI. Moving one of them to the front would change what is expected.
    const SCase cases[] = {{EMailForm::HtmlRead, "NewInspector mail editor=2 class=rctrl_renwnd32",
                            "Microsoft.Outlook.Mail.Read"},
                           {EMailForm::HtmlCompose, "NewInspector mail editor=2 class=rctrl_renwnd32",
                            "Microsoft.Outlook.Mail.Compose"},
                           {EMailForm::PlainText, "NewInspector mail editor=1 class=rctrl_renwnd32", nullptr},
                           {EMailForm::RichText, "NewInspector mail editor=3 class=rctrl_renwnd32", nullptr}};
    // One host serves all cases, since the ribbon question is asked once per type within a host's
    // life.
    COutlookHost &host = Start();
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.newInspector);
        const std::size_t before = AddInCalls(host.MainThreadId()).size();
        const int inspector = host.OpenMailInspector(each.form);
        ASSERT_GT(inspector, 0);
        host.Run([&] {
            CComPtr<_Inspector> front = App(host).ActiveInspector();
            ASSERT_TRUE(front);
            CComPtr<_MailItem> mail;
            ASSERT_EQ(
                front->GetCurrentItem()->QueryInterface(_MailItem::Iid, reinterpret_cast<void **>(&mail)),
                S_OK);
            EXPECT_EQ(mail->GetSent(), each.form != EMailForm::HtmlCompose);
            // Ties the two properties together: an HTML editor object is there exactly when the
            // editor type is HTML.
            EXPECT_EQ(front->GetHTMLEditor() != nullptr, front->GetEditorType() == olEditorHTML);
            // Left and Top follow the window.
            CComPtr<IOleWindow> window;
            ASSERT_EQ(front->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window)), S_OK);
            HWND hwnd = nullptr;
            ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
            // Moves the window behind the inspector's back, so Left and Top are right only if they
            // are read from the window and not from a stored value.
            MoveWindow(hwnd, 333, 222, 640, 480, FALSE);
            EXPECT_EQ(front->GetLeft(), 333);
            EXPECT_EQ(front->GetTop(), 222);
        });
        EXPECT_TRUE(host.CloseInspector(inspector));
        // The number is spent once its inspector is closed.
        EXPECT_FALSE(host.CloseInspector(inspector));
        std::vector<std::string> calls = AddInCalls(host.MainThreadId());
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
        // The whole list is compared, so an extra, missing or reordered call fails as well. The
        // last entry shows that the add-in, asking for CurrentItem after the close, got E_FAIL.
        std::vector<std::string> expected = {"NewInspector", each.newInspector, "inspector Activate",
                                             "inspector Close", "CurrentItem after Close 0x80004005"};
        if (each.ribbonAsked)
            expected.insert(expected.begin() + 2, std::string("GetCustomUI ") + each.ribbonAsked);
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(OutlookHostTest, ANewContactIsRecordedAndNeverSaved)
{
    COutlookHost &host = Start();
    host.Run([&] {
        CComPtr<MAPIFolder> contacts = App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts);
        CComPtr<_Items> items = contacts->GetItems();
        // The two contacts are those the fixture stored; the same count after Add shows that an
        // unsaved contact does not join the folder's items.
        EXPECT_EQ(items->GetCount(), 2);
        CComPtr<_ContactItem> contact;
        ASSERT_EQ(
            items->Add(olContactItem)->QueryInterface(_ContactItem::Iid, reinterpret_cast<void **>(&contact)),
            S_OK);
        // The letter outside ASCII must survive the way into the object and back out into the
        // records checked below.
        contact->PutFullName("Zoë Caller");
        contact->PutBusinessTelephoneNumber("+44 20 7946 0000");
        _com_util::CheckError(contact->GetGetInspector()->Activate());
        EXPECT_FALSE(contact->GetSaved());
        // An entry id is still empty because the contact has not been saved.
        EXPECT_EQ(contact->GetEntryID().length(), 0u);
        EXPECT_EQ(items->GetCount(), 2);
    });
    const std::vector<std::string> records = Records();
    // The 2 is the value of olContactItem, the item type passed to Add.
    const long add = Find(records, "Add 2");
    ASSERT_GE(add, 0);
    EXPECT_GT(Find(records, "FullName Zoë Caller"), add);
    EXPECT_GT(Find(records, "BusinessTelephoneNumber +44 20 7946 0000"), add);
    EXPECT_GT(Find(records, "GetInspector"), add);
    // Activating the inspector records the contact's state at that moment, so both setters have to
    // come before it.
    EXPECT_GT(
        Find(records, "Activate new unsaved FullName=Zoë Caller BusinessTelephoneNumber=+44 20 7946 0000"),
        add);
    // Reads the store again, to prove that nothing was written to it behind the object model.
    EXPECT_EQ(platform::outlook::ReadContactStore().size(), 2u);
}

TEST_F(OutlookHostTest, AddOrSetterFailuresByTheSwitches)
{
    struct SCase {
        const char *name;
        std::vector<std::string> switches;
        HRESULT add;
        bool item;
        bool contact;
        HRESULT setter;
    };
    // The flags tell apart what Add hands back: nothing, an item that is no contact, or a contact.
    // In the first three rows the setter result is not compared, since there is no contact to call
    // it on.
    const SCase cases[] = {
        {"Add fails", {"fail Add"}, E_FAIL, false, false, S_OK},
        {"Add gives nothing", {"Add gives nothing"}, S_OK, false, false, S_OK},
        {"Add gives a mail item", {"Add gives a mail item"}, S_OK, true, false, S_OK},
        {"a setter fails", {"fail FullName"}, S_OK, true, true, E_FAIL},
    };
    COutlookHost &host = Start();
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        SetSwitches(each.switches);
        host.Run([&] {
            CComPtr<_Items> items =
                App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts)->GetItems();
            VARIANT type;
            type.vt = VT_I4;
            type.lVal = olContactItem;
            CComPtr<IDispatch> item;
            // The raw Add separates a failing call from one that succeeds with a null item; both
            // leave item null, but the HRESULTs are E_FAIL and S_OK.
            EXPECT_EQ(items->Add(type, &item), each.add);
            EXPECT_EQ(item != nullptr, each.item);
            CComPtr<_ContactItem> contact;
            if (item)
                item->QueryInterface(_ContactItem::Iid, reinterpret_cast<void **>(&contact));
            EXPECT_EQ(contact != nullptr, each.contact);
            if (contact) {
                CComBSTR name("Zoë");
                EXPECT_EQ(contact->put_FullName(name), each.setter);
            }
        });
    }
}

TEST_F(OutlookHostTest, TheTelephonyToolbarFolderComesAndGoesWithItsWebView)
{
    COutlookHost &host = Start();
    host.Run([&] {
        CComPtr<MAPIFolder> contacts = App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts);
        CComPtr<_Folders> folders = contacts->GetFolders();
        EXPECT_EQ(folders->GetCount(), 0);
        EXPECT_FALSE(folders->GetFirst());
        CComPtr<MAPIFolder> added = folders->Add("Telephony Toolbar", olFolderContacts);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->GetDefaultItemType(), olContactItem);
        EXPECT_THROW(folders->Add("Telephony Toolbar", olFolderContacts), _com_error); // a second of the name
        // Starts again from the application, so the folder must be held by the host and not just
        // by the collection object it was added through.
        CComPtr<_Folders> walk =
            App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts)->GetFolders();
        EXPECT_EQ(std::string(walk->GetFirst()->GetName()), "Telephony Toolbar");
        EXPECT_FALSE(walk->GetNext());
        added->PutWebViewURL("file:///conf/Default.htm");
        added->PutWebViewOn(true);
    });
    // The explorer shows the page of a folder with a web view, and none for an ordinary view.
    ASSERT_EQ(host.SwitchFolder(1, "Contacts/Telephony Toolbar"), S_OK);
    host.Run([&] {
        CComPtr<_Explorer> explorer = App(host).ActiveExplorer();
        EXPECT_EQ(std::string(explorer->GetCurrentFolder()->GetName()), "Telephony Toolbar");
        CComPtr<IHTMLDocument2> document;
        ASSERT_EQ(explorer->GetHTMLDocument()->QueryInterface(IHTMLDocument2::Iid,
                                                              reinterpret_cast<void **>(&document)),
                  S_OK);
        BSTR url = nullptr;
        ASSERT_EQ(document->get_url(&url), S_OK);
        // Passing false makes the _bstr_t take over the string without copying it, so it is also
        // what frees it.
        EXPECT_EQ(_bstr_t(url, false), "file:///conf/Default.htm");
        CComBSTR page("http://portal.example/page");
        EXPECT_EQ(document->put_url(page), S_OK);
    });
    EXPECT_GE(Find(Records(), "document url http://portal.example/page"), 0);
    ASSERT_EQ(host.SwitchFolder(1, "Contacts"), S_OK);
    EXPECT_EQ(host.SwitchFolder(1, "Contacts/Nothing"), E_INVALIDARG);
    host.Run([&] {
        CComPtr<_Explorer> explorer = App(host).ActiveExplorer();
        EXPECT_FALSE(explorer->GetHTMLDocument());
        CComPtr<_Folders> folders =
            App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts)->GetFolders();
        // Folder positions count from 1. Once the single folder is removed, the same position is
        // out of range and gives E_INVALIDARG.
        EXPECT_EQ(folders->Remove(1), S_OK);
        EXPECT_EQ(folders->GetCount(), 0);
        EXPECT_EQ(folders->Remove(1), E_INVALIDARG);
    });
    const std::vector<std::string> calls = AddInCalls(host.MainThreadId());
    // Of the three switches asked for, the one to "Contacts/Nothing" was refused and must not have
    // fired an event.
    EXPECT_EQ(Count(calls, "explorer FolderSwitch"), 2);
}

// A user's folder holds contacts of its own; a subfolder deletes itself (the default Contacts
// folder cannot); a refused navigation leaves the document's address; a closed explorer leaves
// the collection and is no longer in front.
TEST_F(OutlookHostTest, FoldersDeleteThemselvesNavigationsCanBeRefusedAndExplorersClose)
{
    SetSwitches({"fail put_url"});
    COutlookHost &host = Start();
    host.Run([&] {
        // Works on the host's own folder object, because a user folder with a given number of
        // contacts is set up there and not through the Outlook interfaces.
        outlook_host::COutlookFolder &contacts = host.Application().ContactsFolder();
        ASSERT_TRUE(contacts.AddUserFolder("Private", 3));
        EXPECT_FALSE(contacts.AddUserFolder("Private", 1)) << "a second of the name";
        CComPtr<_Folders> folders = App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts)->GetFolders();
        CComPtr<MAPIFolder> added = folders->Add("Telephony Toolbar", olFolderContacts);
        // The first folder is "Private", which was added before the toolbar folder; its 3 contacts
        // are the number given to AddUserFolder.
        CComPtr<MAPIFolder> own = folders->GetFirst();
        EXPECT_EQ(own->GetItems()->GetCount(), 3);
        EXPECT_EQ(added->GetItems()->GetCount(), 0);
        added->PutWebViewURL("file:///conf/Default.htm");
        added->PutWebViewOn(true);
        added->DeleteFolder();
        EXPECT_EQ(folders->GetCount(), 1);
        // The pointer still holds the object after its folder is gone, so a second deletion is a
        // valid call that has to fail cleanly.
        EXPECT_EQ(added->Delete(), E_FAIL) << "deleted before";
        EXPECT_EQ(App(host).GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts)->Delete(), E_FAIL);
        // The name is free again after the deletion; adding it while the first folder existed
        // would have been refused, as "Private" was above.
        contacts.AddUserFolder("Telephony Toolbar", 0)->PutWebViewURL("file:///conf/Default.htm");
        contacts.Find("Telephony Toolbar")->PutWebViewOn(true);
    });
    ASSERT_EQ(host.SwitchFolder(1, "Contacts/Telephony Toolbar"), S_OK);
    host.Run([&] {
        CComPtr<IHTMLDocument2> document;
        ASSERT_EQ(App(host).ActiveExplorer()->GetHTMLDocument()->QueryInterface(
                      IHTMLDocument2::Iid, reinterpret_cast<void **>(&document)),
                  S_OK);
        CComBSTR page("http://portal.example/page");
        EXPECT_EQ(document->put_url(page), E_FAIL);
        BSTR url = nullptr;
        ASSERT_EQ(document->get_url(&url), S_OK);
        // The refused navigation must leave the address from the folder's web view in place.
        EXPECT_EQ(_bstr_t(url, false), "file:///conf/Default.htm");
    });
    EXPECT_GE(Find(Records(), "document url http://portal.example/page refused"), 0);
    EXPECT_GE(Find(Records(), "Delete Telephony Toolbar"), 0);

    ASSERT_EQ(host.OpenExplorer(), 2);
    EXPECT_TRUE(host.CloseExplorer(2));
    EXPECT_FALSE(host.CloseExplorer(2));
    host.Run([&] {
        EXPECT_EQ(App(host).GetExplorers()->GetCount(), 1);
        // Explorer 1 is still in the collection, yet closing the front one does not put it in
        // front.
        EXPECT_FALSE(App(host).ActiveExplorer()) << "the closed one was in front";
    });
    // CloseExplorer was called twice for this number, but just the first call may fire Close.
    EXPECT_EQ(Count(Records(), "explorer 2 Close"), 1);
}

TEST_F(OutlookHostTest, ExplorerOperationsFireTheirEvents)
{
    COutlookHost &host = Start();
    EXPECT_TRUE(host.DeactivateExplorer(1));
    EXPECT_TRUE(host.ActivateExplorer(1));
    EXPECT_EQ(host.OpenExplorer(), 2);
    EXPECT_TRUE(host.Foreground(false, 1));
    EXPECT_FALSE(host.ActivateExplorer(3));
    // The pane starts out visible, so one toggle hides it, as IsPaneVisible confirms below.
    EXPECT_TRUE(host.TogglePreview(1));
    host.Run([&] {
        CComPtr<_Explorers> explorers = App(host).GetExplorers();
        EXPECT_EQ(explorers->GetCount(), 2);
        CComPtr<_Explorer> first = explorers->Item(1);
        EXPECT_FALSE(first->IsPaneVisible(olPreview));
        CComPtr<IOleWindow> window;
        ASSERT_EQ(first->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window)), S_OK);
        HWND hwnd = nullptr;
        ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
        // Explorer 2 was opened last, so explorer 1's window is in the foreground here because of
        // the Foreground call.
        EXPECT_EQ(GetForegroundWindow(), hwnd);
    });
    // The add-in listens to the explorer that was active when it connected (the first).
    const std::vector<std::string> calls = AddInCalls(host.MainThreadId());
    const long deactivate = Find(calls, "explorer Deactivate");
    EXPECT_GT(deactivate, 0);
    EXPECT_GT(Find(calls, "explorer Activate"), deactivate);
}

TEST_F(OutlookHostTest, EachSwitchFailsItsMember)
{
    struct SCase {
        const char *switchLine;
        std::function<HRESULT(_Application &application)> call;
    };
    auto contacts = [](_Application &application) {
        return application.GetNamespace("MAPI")->GetDefaultFolder(olFolderContacts);
    };
    // Adapts a member that hands out an IDispatch to a call that returns just its HRESULT. The
    // object it received is released at once, so neither the passing nor the failing run leaks a
    // reference.
    auto out = [](auto member) {
        return [member](auto *object) {
            IDispatch *result = nullptr;
            const HRESULT hr = member(object, &result);
            if (result)
                result->Release();
            return hr;
        };
    };
    // Each entry reaches its member through other members that its switch leaves alone; "fail
    // Items", for instance, still needs GetNamespace and GetDefaultFolder to work.
    const SCase cases[] = {
        {"fail GetNamespace",
         [&](_Application &a) {
             return out([](_Application *o, IDispatch **r) { return o->GetNamespace(CComBSTR("MAPI"), r); })(
                 &a);
         }},
        {"fail GetDefaultFolder",
         [&](_Application &a) {
             // The raw pointer comes from a temporary smart pointer, which lives until the end of
             // the full expression and so outlasts the call.
             return out([](_NameSpace *o, IDispatch **r) {
                 return o->GetDefaultFolder(olFolderContacts, r);
             })(a.GetNamespace("MAPI").p());
         }},
        {"fail ActiveExplorer",
         [&](_Application &a) {
             return out([](_Application *o, IDispatch **r) { return o->ActiveExplorer(r); })(&a);
         }},
        {"fail Inspectors",
         [&](_Application &a) {
             return out([](_Application *o, IDispatch **r) { return o->get_Inspectors(r); })(&a);
         }},
        {"fail Selection",
         [&](_Application &a) {
             return out([](_Explorer *o, IDispatch **r) { return o->get_Selection(r); })(
                 a.ActiveExplorer().p());
         }},
        {"fail Items",
         [&](_Application &a) {
             return out([](MAPIFolder *o, IDispatch **r) { return o->get_Items(r); })(contacts(a).p());
         }},
        {"fail GetInspector",
         [&](_Application &a) {
             CComPtr<_ContactItem> contact;
             contacts(a)
                 ->GetItems()
                 ->Add(olContactItem)
                 ->QueryInterface(_ContactItem::Iid, reinterpret_cast<void **>(&contact));
             return out([](_ContactItem *o, IDispatch **r) { return o->get_GetInspector(r); })(contact.p());
         }},
        {"fail Advise",
         [&](_Application &a) {
             CComPtr<IConnectionPoint> point;
             CComPtr<IConnectionPointContainer> container;
             a.QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container));
             // This switch already shows when the connection point is looked up, so the case needs
             // no event sink.
             return container->FindConnectionPoint(ApplicationEvents::Iid, &point);
         }},
    };
    COutlookHost &host = Start();
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.switchLine);
        host.Run([&] {
            // The call is first made with no switches. Without that S_OK, the E_FAIL below could
            // come from a broken call rather than from the switch. The last SetSwitches leaves the
            // next case a clean start.
            SetSwitches({});
            EXPECT_EQ(each.call(App(host)), S_OK);
            SetSwitches({each.switchLine});
            EXPECT_EQ(each.call(App(host)), E_FAIL);
            SetSwitches({});
        });
    }
}

TEST_F(OutlookHostTest, WindowTimersRunOnTheHostsClock)
{
    // The timer callback is a plain function pointer, and a lambda converts to one only without
    // captures. The event and the place for the thread id are therefore static.
    static HANDLE fired = nullptr;
    // A manual-reset event that starts unsignalled, so it stays set even if the timer fires before
    // the wait begins.
    fired = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    COutlookHost &host = Start();
    DWORD timerThread = 0;
    static DWORD *firedOn = nullptr;
    firedOn = &timerThread;
    host.Run([&] {
        CComPtr<IOleWindow> window;
        ASSERT_EQ(
            App(host).ActiveExplorer()->QueryInterface(IOleWindow::Iid, reinterpret_cast<void **>(&window)),
            S_OK);
        HWND hwnd = nullptr;
        ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
        ASSERT_NE(SetTimer(hwnd, 7, 2000,
                           [](HWND, UINT, UINT_PTR, DWORD) {
                               *firedOn = GetCurrentThreadId();
                               SetEvent(fired);
                           }),
                  0u);
    });
    // Advances the host's clock by exactly the timer's 2000 ms, making it due without two seconds
    // of real waiting.
    host.AdvanceClock(2000);
    // The real wait covers just the time the main thread takes to run the callback. It also orders
    // the threads: the id is written before the event is set and read after the wait.
    ASSERT_EQ(WaitForSingleObject(fired, testing_support::PromptMs()), WAIT_OBJECT_0);
    EXPECT_EQ(timerThread, host.MainThreadId());
    CloseHandle(fired);
}

TEST_F(OutlookHostTest, AnotherThreadReachesTheObjectsOnlyThroughTheGlobalInterfaceTable)
{
    COutlookHost &host = Start();
    _Application *raw = nullptr;
    DWORD cookie = 0;
    CComPtr<IGlobalInterfaceTable> table;
    host.Run([&] {
        // Kept as a bare pointer on purpose: calling it from the test's thread bypasses COM's
        // marshalling, which is the misuse tried below.
        raw = &host.Application();
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&table)),
                  S_OK);
        // Registered on the main thread, the one the object belongs to, so that other threads can
        // ask the table for a proxy.
        ASSERT_EQ(table->RegisterInterfaceInGlobal(raw, _Application::Iid, &cookie), S_OK);
    });
    // Puts the test's thread in the multithreaded apartment, which it needs before it can use the
    // table's proxy.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BSTR version = nullptr;
    EXPECT_EQ(raw->get_Version(&version), RPC_E_WRONG_THREAD);
    EXPECT_GE(Find(Records(), "wrong thread: Version"), 0);
    {
        // The scope ends the proxy's life before the cookie is revoked and before CoUninitialize.
        CComPtr<_Application> marshalled;
        ASSERT_EQ(
            table->GetInterfaceFromGlobal(cookie, _Application::Iid, reinterpret_cast<void **>(&marshalled)),
            S_OK);
        EXPECT_EQ(std::string(marshalled->GetVersion()), "12.0.6425.1000");
        // Still the one record of the direct call: the marshalled call ran on the host's thread
        // and passed the check.
        EXPECT_EQ(Count(Records(), "wrong thread: Version"), 1);
    }
    host.Run([&] { table->RevokeInterfaceFromGlobal(cookie); });
    // Released by hand because the smart pointer would otherwise do it at the end of the test,
    // after CoUninitialize.
    table.Release();
    CoUninitialize();
}

} // namespace
