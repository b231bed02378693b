/*
 * Takes SQLite's write lock on an existing database file and holds it until the object closes its
 * connection.
 */
#include "testing/support/HeldHive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

CHeldHive::CHeldHive(const std::string &file)
{
    // IMMEDIATE takes the write lock now; a plain BEGIN would put it off until the first write.
    const bool held = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    EXPECT_TRUE(held) << file << ": " << sqlite3_errmsg(m_db);
}

CHeldHive::~CHeldHive()
{
    // Closing ends the transaction, writing nothing.
    sqlite3_close_v2(m_db);
}

} // namespace testing_support
