#pragma once
// One entry of any directory: five dedicated display fields and a list of named values. The list
// is ordered by byte-wise comparison of the names, each name once. The dedicated fields and the
// list are kept apart; a directory that fills a contact sets both. The data protocol's answers
// fill contacts and the directories hold them; copies share one record until one changes, and a
// server directory makes each contact's XML as it loads it, so searches hand results around by
// copy without allocating.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CQXContact {
public:
    CQXContact();
    // Copies every field, the attributes and the cached XML. The first and last names go along
    // too: matching reads them from the dedicated fields, so a copy without them (a search
    // result) would no longer be found by either name. Copies share one record until one of
    // them changes, so handing results around costs no allocation.
    CQXContact(const CQXContact &other) = default;
    CQXContact &operator=(const CQXContact &other) = default;
    virtual ~CQXContact() = default;

    // Stores the UTF-8 value as wide text under `name`, replacing an earlier value.
    void SetAttribute(const std::string &name, const std::string &value);
    void SetAttributeBstr(const std::string &name, std::u16string value);
    // The value as UTF-8; empty when the name is absent.
    std::string GetAttribute(const std::string &name) const;
    // The value; empty when the name is absent.
    std::u16string GetAttributeBstr(const std::string &name) const;
    std::vector<std::string> GetAttributeNames() const;
    // Room for `count` attributes in all: a directory that sets the same ones on each of its
    // thousands of contacts gives each no more room than it needs.
    void ReserveAttributes(std::size_t count) { Own().attributes.reserve(count); }

    // The dedicated fields leave the cached XML as it is: set them before the XML is first built.
    void SetFirstName(const std::u16string &text) { Own().firstName = text; }
    void SetLastName(const std::u16string &text) { Own().lastName = text; }
    void SetFullName(const std::u16string &text) { Own().fullName = text; }
    void SetDepartment(const std::u16string &text) { Own().department = text; }
    void SetDescription(const std::u16string &text) { Own().description = text; }
    const std::u16string &GetFirstName() const { return m_data->firstName; }
    const std::u16string &GetLastName() const { return m_data->lastName; }
    const std::u16string &GetFullName() const { return m_data->fullName; }
    const std::u16string &GetDepartment() const { return m_data->department; }
    const std::u16string &GetDescription() const { return m_data->description; }

    // True for an empty text; otherwise true when the text occurs, ignoring case under the
    // user's locale, in one of the values: the first, last and full names from their dedicated
    // fields, everything else from the attributes. Both sides are compared in composed form, so
    // an accented letter is found whether either side writes it as one character or as the
    // letter followed by its accents. A contact without attributes matches only the empty text.
    bool Matches(const std::u16string &text) const;
    // A text made ready once for matching many contacts (a directory's search).
    class CSearchText {
    public:
        explicit CSearchText(const std::u16string &text);

    private:
        friend class CQXContact;
        bool m_empty;
        std::u32string m_wanted; // upper-cased, in composed form
    };
    bool Matches(const CSearchText &text) const;

    // "<Entry>", a line feed, one element per attribute in name order, a line feed and
    // "</Entry>", in UTF-8 (as a page is written; half the size of wide text); empty for a contact
    // without attributes. Built on the first request and cached until an attribute changes; copies
    // that share the record share the text too, whichever of them (on whichever thread) asks first.
    const std::string &WriteXml();

    // Equal when both attribute lists hold the same names with equal values; the dedicated fields
    // are not compared.
    bool operator==(const CQXContact &other) const { return m_data->attributes == other.m_data->attributes; }

private:
    // Sorted by name: a contact holds a handful, and a directory builds thousands of contacts, so
    // one block each costs less than a tree node per value.
    using Attributes = std::vector<std::pair<std::string, std::u16string>>;

    // The XML text of a record, once built. Copies sharing the record may ask for it on several
    // threads at once: the first text stored is kept, and stays until the record changes.
    class CXmlCache {
    public:
        CXmlCache() = default;
        CXmlCache(const CXmlCache &other);
        CXmlCache &operator=(const CXmlCache &) = delete;
        ~CXmlCache() { Clear(); }
        // The text; null when not built yet.
        const std::string *Get() const { return m_text.load(std::memory_order_acquire); }
        // Stores the text unless one is there already; returns the stored one.
        const std::string &Store(std::string text);
        // Only while no other contact shares the record.
        void Clear() { delete m_text.exchange(nullptr, std::memory_order_acq_rel); }

    private:
        std::atomic<std::string *> m_text{nullptr};
    };

    struct SData {
        std::u16string firstName;
        std::u16string lastName;
        std::u16string fullName;
        std::u16string department;
        std::u16string description;
        Attributes attributes;
        CXmlCache xml;
    };

    // The record, made this contact's own first when copies share it.
    SData &Own();
    // What the name's element holds and what matching compares: a dedicated field for the names
    // that have one, else the attribute's value.
    const std::u16string &ValueForXml(const std::string &name, const std::u16string &value) const;
    const std::u16string &ValueForMatch(const std::string &name, const std::u16string &value) const;
    std::string BuildXml() const;

    std::shared_ptr<SData> m_data;
};
