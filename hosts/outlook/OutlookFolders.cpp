/*
 * Walks, looks up and edits the subfolder list of one parent folder, reading the parent's live
 * Children() on each call instead of keeping a copy. GetFirst, GetNext and a successful Item all
 * end in At, which hands the folder out and moves the shared walk position. Add and Remove change
 * the list but leave that position where it was.
 */
#include "hosts/outlook/OutlookFolders.h"

#include "hosts/outlook/OutlookFiles.h"

#include "platform/win/TextConversion.h"

namespace outlook_host {

COutlookFolders::COutlookFolders(COutlookFolder *parent) : m_check(Recorder()), m_parent(parent) {}

HRESULT COutlookFolders::At(std::size_t position, IDispatch **folder)
{
    if (!folder)
        return E_POINTER;
    auto &children = m_parent->Children();
    *folder = nullptr;
    // An end-of-list call leaves m_next alone, so GetNext goes on answering S_OK with null until
    // the list grows or the walk is moved.
    if (position >= children.size())
        return S_OK; // past the last: null
    // Item moves the walk too: with three subfolders, Item(2) reaches position 1 and sets m_next
    // to 2, so GetNext then gives the third.
    m_next = position + 1;
    return Hand(static_cast<MAPIFolder *>(children[position].p()), folder);
}

HRESULT COutlookFolders::GetFirst(IDispatch **folder)
{
    if (const HRESULT hr = Enter(m_check, "Folders.GetFirst"); hr != S_OK)
        return hr;
    return At(0, folder);
}

HRESULT COutlookFolders::GetNext(IDispatch **folder)
{
    if (const HRESULT hr = Enter(m_check, "Folders.GetNext"); hr != S_OK)
        return hr;
    return At(m_next, folder);
}

HRESULT COutlookFolders::Item(VARIANT index, IDispatch **folder)
{
    if (const HRESULT hr = Enter(m_check, "Folders.Item"); hr != S_OK)
        return hr;
    auto &children = m_parent->Children();
    if (index.vt == VT_BSTR) {
        const std::string name = BstrToUtf8(index.bstrVal);
        for (std::size_t at = 0; at < children.size(); ++at)
            if (children[at]->Name() == name)
                return At(at, folder);
        return E_FAIL;
    }
    const auto position = PositionOf(index, children.size());
    return position ? At(*position, folder) : E_INVALIDARG;
}

HRESULT COutlookFolders::Add(BSTR name, VARIANT type, IDispatch **folder)
{
    const std::string text = BstrToUtf8(name);
    // A type that is not VT_I4, such as an omitted argument, means a contacts folder; a number
    // other than olFolderContacts makes a folder of mail items.
    const LONG folderType = type.vt == VT_I4 ? type.lVal : olFolderContacts;
    if (const HRESULT hr = Enter(m_check, "Folders.Add", text + " " + std::to_string(folderType)); hr != S_OK)
        return hr;
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    if (text.empty() || m_parent->Find(text))
        return E_FAIL; // Outlook refuses a second folder of the name
    CComPtr<COutlookFolder> made;
    made.Attach(
        new COutlookFolder(text, folderType == olFolderContacts ? olContactItem : olMailItem, false, m_parent));
    m_parent->Children().push_back(made);
    return Hand(static_cast<MAPIFolder *>(made.p()), folder);
}

HRESULT COutlookFolders::Remove(LONG index)
{
    if (const HRESULT hr = Enter(m_check, "Folders.Remove", std::to_string(index)); hr != S_OK)
        return hr;
    auto &children = m_parent->Children();
    if (index < 1 || static_cast<std::size_t>(index) > children.size())
        return E_INVALIDARG;
    // The index counts from 1, so 1 erases begin() + 0; the range check above keeps 0 and
    // negatives out of this arithmetic.
    children.erase(children.begin() + (index - 1));
    return S_OK;
}

HRESULT COutlookFolders::get_Count(LONG *count)
{
    return Answer(m_check, "Folders.Count", count,
                  [&] { return static_cast<LONG>(m_parent->Children().size()); });
}

} // namespace outlook_host
