#include "platform/registry/RegistryStore.h"

#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"
#include "platform/registry/HiveFaultLog.h"
#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/RegistryFaults.h"
#include "platform/registry/RegistryNoWait.h"

#include <sqlite3.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {
namespace {

// Raised by the statement helpers when SQLite fails; the running transaction is rolled back.
struct SqlFailure {};

constexpr int kBusyTimeoutMs = 10000;
// Why a write inside a CRegistryNoWait scope failed when another process held the hive.
constexpr const char *kNotWaited = "another process is writing the hive, and this write does not wait for it";
constexpr long long kRootId = 1;

constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS keys("
                                " id INTEGER PRIMARY KEY,"
                                " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                                " name TEXT NOT NULL COLLATE NOCASE,"
                                " UNIQUE(parent, name));"
                                "CREATE TABLE IF NOT EXISTS vals("
                                " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                                " name TEXT NOT NULL COLLATE NOCASE,"
                                " type INTEGER NOT NULL,"
                                " data BLOB NOT NULL,"
                                " UNIQUE(key, name));"
                                "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, NULL, '');";

bool FileExists(const std::string &file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0;
}

std::string FolderOf(const std::string &file)
{
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The user hive holds the user's settings, stored passwords among them: only its user may read
// it. SQLite gives its -wal and -shm files the mode of the database file, so a hive that exists
// with mode 0600 before SQLite opens it keeps all three private; side files left looser by an
// earlier run are tightened too.
bool MakeHivePrivate(const std::string &file)
{
    std::FILE *hive = OpenPrivateFile(file, "a");
    if (!hive)
        return false;
    std::fclose(hive);
    for (const char *suffix : {"-wal", "-shm"}) {
        const std::string side = file + suffix;
        if (FileExists(side))
            ::chmod(side.c_str(), 0600);
    }
    return true;
}

// True when a row is ready, false at the end of the rows.
bool Step(sqlite3_stmt *statement)
{
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw SqlFailure{};
}

void BindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw SqlFailure{};
}

void BindId(sqlite3_stmt *statement, int index, long long id)
{
    if (sqlite3_bind_int64(statement, index, id) != SQLITE_OK)
        throw SqlFailure{};
}

std::string ColumnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

RegistryValueData ColumnValue(sqlite3_stmt *statement)
{
    RegistryValueData value;
    value.name = ColumnText(statement, 0);
    value.type = static_cast<DWORD>(sqlite3_column_int64(statement, 1));
    const auto *bytes = static_cast<const BYTE *>(sqlite3_column_blob(statement, 2));
    if (bytes)
        value.data.assign(bytes, bytes + sqlite3_column_bytes(statement, 2));
    return value;
}

// Waits on a connection of its own until no other connection holds the hive's write lock, up to
// the busy time-out; false when it is held still (or the file cannot be opened).
bool WaitForWriteLock(const std::string &file)
{
    sqlite3 *db = nullptr;
    bool free = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    if (free) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (free)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    return free;
}

} // namespace

CRegistryStore::CRegistryStore(std::function<std::string()> file, Mode mode)
    : m_file(std::move(file)), m_mode(mode)
{
}

CRegistryStore::~CRegistryStore()
{
    Close();
}

void CRegistryStore::Close()
{
    if (m_db && m_owner == ::getpid()) {
        for (auto &entry : m_statements)
            sqlite3_finalize(entry.second);
        sqlite3_close_v2(m_db);
    }
    // In a forked child the parent's connection is dropped without closing: closing it here
    // could checkpoint or unlink files the parent still uses.
    m_statements.clear();
    m_db = nullptr;
    m_openFile.clear();
    m_standIn = false;
}

bool CRegistryStore::Execute(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CRegistryStore::OpenFile(const std::string &file)
{
    const bool readOnly = m_mode == Mode::ReadOnly;
    // A machine hive that no installer has written yet reads as an empty hive.
    const bool standIn = readOnly && !FileExists(file);
    if (!readOnly && !CreateFolderTree(FolderOf(file))) {
        m_failure = "its folder cannot be created";
        ReportHiveFault(file, m_failure);
        return false;
    }
    if (m_mode == Mode::ReadWrite && !MakeHivePrivate(file)) {
        m_failure = std::strerror(errno);
        ReportHiveFault(file, m_failure);
        return false;
    }
    const int flags =
        readOnly && !standIn ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    m_generation = HiveStorageGeneration();
    if (sqlite3_open_v2(standIn ? ":memory:" : file.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX,
                        standIn ? nullptr : HiveStorageVfs(file)) != SQLITE_OK) {
        m_failure = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        ReportFileFault(file, true);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    m_owner = ::getpid();
    m_openFile = file;
    m_standIn = standIn;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    m_waits = true;
    bool ready = Execute("PRAGMA foreign_keys=ON");
    if (standIn)
        ready = ready && Execute(kSchema);
    else if (m_mode == Mode::ReadWrite)
        ready = ready && Execute("PRAGMA journal_mode=WAL") && Execute("PRAGMA synchronous=NORMAL");
    else if (m_mode == Mode::InstallerWrite)
        ready = ready && Execute("PRAGMA journal_mode=DELETE") && Execute("PRAGMA synchronous=FULL");
    // The schema is written only when missing: writing takes the hive's write lock, which another
    // process's transaction may hold for a while, and opening must not wait for it.
    if (ready && !readOnly && !HasRoot())
        ready = Execute("BEGIN IMMEDIATE") && Execute(kSchema) && Execute("COMMIT");
    if (!ready) {
        m_failure = sqlite3_errmsg(m_db);
        ReportFileFault(file, true);
        // Closing rolls back what the schema's transaction began.
        Close();
    }
    return ready;
}

bool CRegistryStore::HasRoot()
{
    sqlite3_stmt *statement = nullptr;
    const bool found =
        sqlite3_prepare_v2(m_db, "SELECT 1 FROM keys WHERE id=1", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

bool CRegistryStore::EnsureOpen()
{
    if (m_db && m_owner != ::getpid())
        Close();
    const std::string file = m_file();
    if (m_db && m_openFile == file && !(m_standIn && FileExists(file)) &&
        m_generation == HiveStorageGeneration())
        return true;
    Close();
    return OpenFile(file);
}

sqlite3_stmt *CRegistryStore::Statement(const char *sql)
{
    for (auto &entry : m_statements)
        if (entry.first == sql) {
            sqlite3_reset(entry.second);
            sqlite3_clear_bindings(entry.second);
            return entry.second;
        }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        throw SqlFailure{};
    m_statements.emplace_back(sql, statement);
    return statement;
}

void CRegistryStore::ReportFileFault(const std::string &file, bool opening)
{
    if (!m_db)
        return;
    const int code = sqlite3_extended_errcode(m_db);
    const int primary = code & 0xff;
    // A writer that ended in the middle of its write left a hot journal, which only a writer can
    // roll back: a read-only reader cannot read the file until then.
    const bool hotJournal = code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY;
    const bool fileAtFault = opening ? primary != SQLITE_BUSY && primary != SQLITE_LOCKED
                                     : primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ||
                                           primary == SQLITE_CANTOPEN || code == SQLITE_IOERR_READ ||
                                           code == SQLITE_IOERR_SHORT_READ || hotJournal;
    if (fileAtFault)
        ReportHiveFault(file, hotJournal
                                  ? "a writer ended in the middle of its write, and its journal must be "
                                    "rolled back by the installer first"
                                  : sqlite3_errmsg(m_db));
}

DWORD CRegistryStore::Run(bool write, const Body &body)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (write && m_mode == Mode::ReadOnly)
        return ERROR_ACCESS_DENIED;
    const DWORD result = Transact(write, body);
    if (write)
        AfterRegistryWrite();
    return result;
}

// A call is a transaction of its own or, inside the thread's scope, a savepoint of the scope's
// transaction: either way a failed call undoes only itself.
DWORD CRegistryStore::Transact(bool write, const Body &body)
{
    const bool scoped = m_scopeDepth > 0;
    if (scoped ? m_scopeLost : !EnsureOpen()) {
        if (scoped)
            m_failure = m_scopeFailure;
        return ERROR_REGISTRY_IO_FAILED; // OpenFile said why
    }
    if (!scoped)
        FollowCallersWait();
    if (!(scoped ? Execute("SAVEPOINT call") : write ? BeginImmediate() : Execute("BEGIN"))) {
        m_failure = FailureText();
        ReportFileFault(m_openFile, false);
        return ERROR_REGISTRY_IO_FAILED;
    }
    DWORD result = ERROR_REGISTRY_IO_FAILED;
    try {
        result = body();
    } catch (const SqlFailure &) {
        m_failure = FailureText();
        ReportFileFault(m_openFile, false);
    }
    // Leave no statement holding the read snapshot open past the transaction.
    for (auto &entry : m_statements)
        sqlite3_reset(entry.second);
    if (result != ERROR_REGISTRY_IO_FAILED) {
        if (Execute(scoped ? "RELEASE call" : "COMMIT"))
            return result;
        m_failure = FailureText();
    }
    Undo(scoped);
    return ERROR_REGISTRY_IO_FAILED;
}

void CRegistryStore::Undo(bool scoped)
{
    if (!scoped) {
        Execute("ROLLBACK");
        return;
    }
    // SQLite may give the whole transaction up (a full disk, say): the scope's earlier writes are
    // gone then, and none of its later ones may be stored without them.
    if (sqlite3_get_autocommit(m_db) || !Execute("ROLLBACK TO call") || !Execute("RELEASE call"))
        LoseScope(m_failure);
}

void CRegistryStore::BeginScope(bool toRead)
{
    m_lock.lock();
    if (m_scopeDepth > 0) {
        ++m_scopeDepth;
        if (!m_scopeLost && !Execute("SAVEPOINT scope"))
            LoseScope(sqlite3_errmsg(m_db));
        return;
    }
    // The write lock is taken at once (waiting for other processes' writers up to the busy
    // time-out): a read transaction that wrote later could find its snapshot out of date and fail.
    // The scope counts only once it has begun: the wait may let other threads in meanwhile.
    bool begun = EnsureOpen();
    std::string failure = m_failure;
    if (begun) {
        FollowCallersWait();
        begun = m_mode == Mode::ReadOnly || toRead ? Execute("BEGIN") : BeginImmediate();
        if (!begun)
            failure = FailureText();
    }
    m_scopeDepth = 1;
    m_scopeLost = false;
    if (!begun)
        LoseScope(failure);
}

bool CRegistryStore::BeginImmediate()
{
    sqlite3_busy_timeout(m_db, 0);
    const bool begun = Execute("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(m_db, m_waits ? kBusyTimeoutMs : 0);
    if (begun || !m_waits || (sqlite3_errcode(m_db) & 0xff) != SQLITE_BUSY)
        return begun;
    // Another process writes. Its end is waited for without this process's lock, so that the
    // process's other threads (the one that answers every client, say) go on meanwhile.
    const std::string file = m_openFile;
    m_lock.unlock();
    const bool free = WaitForWriteLock(file);
    m_lock.lock();
    if (!free || !EnsureOpen())
        return false;
    FollowCallersWait(); // another thread may have set the connection's wait meanwhile
    return Execute("BEGIN IMMEDIATE");
}

void CRegistryStore::FollowCallersWait()
{
    const bool wait = RegistryCallsWait();
    if (wait != m_waits)
        sqlite3_busy_timeout(m_db, wait ? kBusyTimeoutMs : 0);
    m_waits = wait;
}

std::string CRegistryStore::FailureText() const
{
    if (!m_waits && (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_BUSY)
        return kNotWaited;
    return sqlite3_errmsg(m_db);
}

void CRegistryStore::LoseScope(const std::string &cause)
{
    if (!m_scopeLost)
        m_scopeFailure = "its transaction could not go on: " + cause;
    m_scopeLost = true;
}

DWORD CRegistryStore::Write(const char *what, const KeyPath &path, const std::string *valueName,
                            const Body &body)
{
    const DWORD result = Run(true, body);
    if (result == ERROR_REGISTRY_IO_FAILED) {
        std::string target = std::string(what) + (valueName ? " \"" + *valueName + "\" of" : "") + " \"";
        for (std::size_t level = 0; level < path.size(); ++level)
            target += (level ? "\\" : "") + path[level];
        ReportHiveWriteFailure(m_file(), target + "\"", m_failure, m_failure == kNotWaited);
    }
    return result;
}

bool CRegistryStore::EndScope(bool commit)
{
    bool kept = commit;
    if (--m_scopeDepth > 0) {
        // An inner scope's writes become the outer one's, or are undone alone.
        if (!m_scopeLost && !((commit || Execute("ROLLBACK TO scope")) && Execute("RELEASE scope")))
            LoseScope(sqlite3_errmsg(m_db));
        kept = kept && !m_scopeLost;
    } else {
        const bool lost = m_scopeLost;
        kept = kept && !lost && Execute("COMMIT");
        if (commit && !kept)
            ReportHiveWriteFailure(m_file(), "a transaction of several writes",
                                   lost ? m_scopeFailure : std::string(sqlite3_errmsg(m_db)));
        if (!kept && m_db && !sqlite3_get_autocommit(m_db))
            Execute("ROLLBACK");
        m_scopeLost = false;
    }
    m_lock.unlock();
    return kept;
}

long long CRegistryStore::FindChild(long long parent, const std::string &name)
{
    sqlite3_stmt *statement = Statement("SELECT id FROM keys WHERE parent=?1 AND name=?2");
    BindId(statement, 1, parent);
    BindText(statement, 2, name);
    return Step(statement) ? sqlite3_column_int64(statement, 0) : 0;
}

long long CRegistryStore::Find(const KeyPath &path)
{
    long long id = kRootId;
    for (const std::string &name : path) {
        id = FindChild(id, name);
        if (id == 0)
            return 0;
    }
    return id;
}

DWORD CRegistryStore::KeyExists(const KeyPath &path)
{
    return Run(false, [&] { return Find(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
}

DWORD CRegistryStore::CreateKey(const KeyPath &path, bool &created)
{
    created = false;
    return Write("the key", path, nullptr, [&] {
        long long id = kRootId;
        for (const std::string &name : path) {
            const long long child = FindChild(id, name);
            created = child == 0;
            if (!created) {
                id = child;
                continue;
            }
            sqlite3_stmt *insert = Statement("INSERT INTO keys(parent, name) VALUES(?1, ?2)");
            BindId(insert, 1, id);
            BindText(insert, 2, name);
            Step(insert);
            id = sqlite3_last_insert_rowid(m_db);
        }
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::QueryValue(const KeyPath &path, const std::string &name, RegistryValueData &value)
{
    return Run(false, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_KEY_DELETED;
        sqlite3_stmt *statement = Statement("SELECT name, type, data FROM vals WHERE key=?1 AND name=?2");
        BindId(statement, 1, id);
        BindText(statement, 2, name);
        if (!Step(statement))
            return ERROR_FILE_NOT_FOUND;
        value = ColumnValue(statement);
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::SetValue(const KeyPath &path, const RegistryValueData &value)
{
    return Write("the value", path, &value.name, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_KEY_DELETED;
        // An update in place keeps the value's position in the enumeration order.
        sqlite3_stmt *statement = Statement("INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                                            " ON CONFLICT(key, name) DO UPDATE SET"
                                            " type=excluded.type, data=excluded.data");
        BindId(statement, 1, id);
        BindText(statement, 2, value.name);
        BindId(statement, 3, value.type);
        const int bound = value.data.empty()
                              ? sqlite3_bind_zeroblob(statement, 4, 0)
                              : sqlite3_bind_blob(statement, 4, value.data.data(),
                                                  static_cast<int>(value.data.size()), SQLITE_TRANSIENT);
        if (bound != SQLITE_OK)
            throw SqlFailure{};
        Step(statement);
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::DeleteValue(const KeyPath &path, const std::string &name)
{
    return Write("the deletion of the value", path, &name, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_KEY_DELETED;
        sqlite3_stmt *statement = Statement("DELETE FROM vals WHERE key=?1 AND name=?2");
        BindId(statement, 1, id);
        BindText(statement, 2, name);
        Step(statement);
        return sqlite3_changes(m_db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

DWORD CRegistryStore::DeleteKey(const KeyPath &path)
{
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    return Write("the deletion of the key", path, nullptr, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_FILE_NOT_FOUND;
        sqlite3_stmt *children = Statement("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
        BindId(children, 1, id);
        if (Step(children))
            return ERROR_ACCESS_DENIED;
        sqlite3_stmt *statement = Statement("DELETE FROM keys WHERE id=?1");
        BindId(statement, 1, id);
        Step(statement);
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::DeleteTree(const KeyPath &path, bool keepKey)
{
    if (path.empty() && !keepKey)
        return ERROR_ACCESS_DENIED;
    return Write("the deletion of the tree of the key", path, nullptr, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_FILE_NOT_FOUND;
        // Sub-keys and values go with their key (ON DELETE CASCADE).
        const char *sql = keepKey ? "DELETE FROM keys WHERE parent=?1" : "DELETE FROM keys WHERE id=?1";
        sqlite3_stmt *statement = Statement(sql);
        BindId(statement, 1, id);
        Step(statement);
        if (keepKey) {
            sqlite3_stmt *values = Statement("DELETE FROM vals WHERE key=?1");
            BindId(values, 1, id);
            Step(values);
        }
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::SubKeys(const KeyPath &path, std::vector<std::string> &names)
{
    names.clear();
    return Run(false, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_KEY_DELETED;
        sqlite3_stmt *statement = Statement("SELECT name FROM keys WHERE parent=?1 ORDER BY name");
        BindId(statement, 1, id);
        while (Step(statement))
            names.push_back(ColumnText(statement, 0));
        return ERROR_SUCCESS;
    });
}

DWORD CRegistryStore::Values(const KeyPath &path, std::vector<RegistryValueData> &values)
{
    values.clear();
    return Run(false, [&] {
        const long long id = Find(path);
        if (!id)
            return ERROR_KEY_DELETED;
        sqlite3_stmt *statement = Statement("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid");
        BindId(statement, 1, id);
        while (Step(statement))
            values.push_back(ColumnValue(statement));
        return ERROR_SUCCESS;
    });
}

} // namespace platform::registry
