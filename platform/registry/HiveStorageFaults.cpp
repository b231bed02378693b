#include "platform/registry/HiveStorageFaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>

namespace platform::registry {
namespace {

constexpr const char *kVfsName = "qx-hive-faults";
// The write-ahead log's lock that another process's write transaction holds (the first one; the
// checkpointer's, the recoverer's and the readers' follow it).
constexpr int kWalWriteLock = 0;
// Offset of the database header's write version: 2 in write-ahead-log mode.
constexpr int kHeaderWriteVersion = 18;

std::atomic<bool> g_set{false};
std::atomic<unsigned> g_generation{0};
std::atomic<long> g_operations{0};
std::atomic<long> g_writes{0};
std::atomic<bool> g_hit{false};
std::atomic<long> g_at{0};
std::atomic<EStorageFault> g_kind{EStorageFault::None};
std::atomic<bool> g_lasting{false};

std::mutex &FileLock()
{
    static std::mutex lock;
    return lock;
}

std::string &FaultyFile()
{
    static std::string file;
    return file;
}

sqlite3_vfs *g_real = nullptr;
// The other process of a busy hive: a connection that keeps the hive's shared memory valid, as
// the process holding its write lock does (a hive opened anew then needs no recovery, which
// would wait for that lock too).
sqlite3 *g_holder = nullptr;

void ReleaseHolder()
{
    sqlite3_close_v2(g_holder);
    g_holder = nullptr;
}

void OpenHolder(const std::string &file)
{
    if (sqlite3_open_v2(file.c_str(), &g_holder, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(g_holder, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        ReleaseHolder();
}

// A file of the seam's VFS: its own header, then the default VFS's file.
struct alignas(8) SFaultFile {
    sqlite3_file base;
    bool counted; // a file of the hive (not a temporary one)
    sqlite3_file *Real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

SFaultFile *Of(sqlite3_file *file) { return reinterpret_cast<SFaultFile *>(file); }

// Counts the operation and gives what it is to fail with: `ioError` for an I/O error, busy for
// a lock that another process's write holds up (`writeLock`), or SQLITE_OK.
int Count(sqlite3_file *file, int ioError, bool writeLock = false, bool writes = false)
{
    if (!Of(file)->counted)
        return SQLITE_OK;
    const long operation = ++g_operations;
    const long write = writes ? ++g_writes : 0;
    const long at = g_at;
    const EStorageFault kind = g_kind;
    if (kind == EStorageFault::Crash) {
        if (writes && write == at)
            ::raise(SIGKILL);
        return SQLITE_OK;
    }
    if (at == 0 || operation < at || kind == EStorageFault::None)
        return SQLITE_OK;
    if (operation > at && !g_lasting && kind != EStorageFault::Busy)
        return SQLITE_OK;
    switch (kind) {
    case EStorageFault::IoError:
        g_hit = true;
        return ioError;
    case EStorageFault::Busy:
        if (!writeLock)
            return SQLITE_OK;
        g_hit = true;
        return SQLITE_BUSY;
    case EStorageFault::Crash:
    case EStorageFault::None:
        break;
    }
    return SQLITE_OK;
}

int Close(sqlite3_file *file)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int fault = Count(file, SQLITE_IOERR_READ))
        return fault;
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int fault = Count(file, SQLITE_IOERR_WRITE, false, true))
        return fault;
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int Truncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int fault = Count(file, SQLITE_IOERR_TRUNCATE, false, true))
        return fault;
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xTruncate(real, size);
}

int Sync(sqlite3_file *file, int flags)
{
    if (const int fault = Count(file, SQLITE_IOERR_FSYNC, false, true))
        return fault;
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xSync(real, flags);
}

int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    if (const int fault = Count(file, SQLITE_IOERR_FSTAT))
        return fault;
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xFileSize(real, size);
}

// Whether the file is a database in write-ahead-log mode (its header says so), whose readers a
// writer never holds up; a writer of a database with a rollback journal holds up its readers too.
bool InWalMode(sqlite3_file *real)
{
    unsigned char version = 0;
    return real->pMethods->xRead(real, &version, 1, kHeaderWriteVersion) == SQLITE_OK && version == 2;
}

int Lock(sqlite3_file *file, int level)
{
    sqlite3_file *real = Of(file)->Real();
    const bool heldByWriter =
        level >= SQLITE_LOCK_RESERVED || (level == SQLITE_LOCK_SHARED && !InWalMode(real));
    if (const int fault = Count(file, SQLITE_IOERR_LOCK, heldByWriter))
        return fault;
    return real->pMethods->xLock(real, level);
}

int Unlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xUnlock(real, level);
}

int CheckReservedLock(sqlite3_file *file, int *reserved)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xCheckReservedLock(real, reserved);
}

int FileControl(sqlite3_file *file, int op, void *argument)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xFileControl(real, op, argument);
}

int SectorSize(sqlite3_file *file)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xSectorSize(real);
}

int DeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xDeviceCharacteristics(real);
}

int ShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **address)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xShmMap(real, region, size, extend, address);
}

int ShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    // Only taking a lock counts; giving one up never fails.
    if (flags & SQLITE_SHM_LOCK) {
        const bool writeLock = (flags & SQLITE_SHM_EXCLUSIVE) && offset == kWalWriteLock;
        if (const int fault = Count(file, SQLITE_IOERR_SHMLOCK, writeLock))
            return fault;
    }
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void ShmBarrier(sqlite3_file *file)
{
    sqlite3_file *real = Of(file)->Real();
    real->pMethods->xShmBarrier(real);
}

int ShmUnmap(sqlite3_file *file, int deleteFlag)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int Fetch(sqlite3_file *, sqlite3_int64, int, void **pages)
{
    // No memory-mapped reads: every read goes through Read, where it is counted.
    *pages = nullptr;
    return SQLITE_OK;
}

int Unfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    sqlite3_file *real = Of(file)->Real();
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

bool IsHiveFile(const char *name)
{
    if (!name)
        return false;
    std::lock_guard<std::mutex> guard(FileLock());
    const std::string &hive = FaultyFile();
    return std::string(name).compare(0, hive.size(), hive) == 0;
}

int Open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    SFaultFile *wrapper = Of(file);
    wrapper->base.pMethods = nullptr;
    wrapper->counted = IsHiveFile(name);
    const int result = g_real->xOpen(g_real, name, wrapper->Real(), flags, outFlags);
    if (wrapper->Real()->pMethods)
        wrapper->base.pMethods = &kMethods;
    return result;
}

// A busy hive's wait passes without time passing.
int Sleep(sqlite3_vfs *, int microseconds) { return microseconds; }

// Made and registered once, and never unregistered: a connection may still use it.
void RegisterFaultVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs vfs;
        g_real = sqlite3_vfs_find(nullptr);
        vfs = *g_real;
        vfs.iVersion = std::min(g_real->iVersion, 3);
        vfs.szOsFile = static_cast<int>(sizeof(SFaultFile)) + g_real->szOsFile;
        vfs.pNext = nullptr;
        vfs.zName = kVfsName;
        vfs.xOpen = Open;
        vfs.xSleep = Sleep;
        sqlite3_vfs_register(&vfs, 0);
    });
}

} // namespace

void SetHiveStorageFault(const std::string &file, const SStorageFault &fault)
{
    RegisterFaultVfs();
    ReleaseHolder();
    if (fault.kind == EStorageFault::Busy)
        OpenHolder(file);
    {
        std::lock_guard<std::mutex> guard(FileLock());
        FaultyFile() = file;
    }
    g_operations = 0;
    g_writes = 0;
    g_hit = false;
    g_at = fault.at;
    g_kind = fault.kind;
    g_lasting = fault.lasting;
    g_set = true;
    ++g_generation;
}

void ClearHiveStorageFault()
{
    g_set = false;
    g_at = 0;
    g_kind = EStorageFault::None;
    ++g_generation;
    ReleaseHolder();
}

long HiveStorageOperations() { return g_operations; }

long HiveStorageWrites() { return g_writes; }

bool HiveStorageFaultHit() { return g_hit; }

const char *HiveStorageVfs(const std::string &file)
{
    if (!g_set)
        return nullptr;
    std::lock_guard<std::mutex> guard(FileLock());
    return file == FaultyFile() ? kVfsName : nullptr;
}

unsigned HiveStorageGeneration() { return g_generation; }

} // namespace platform::registry
