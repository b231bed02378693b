/*
 * Routes fault lines through one atomic writer pointer, which another thread may swap.
 */
#include "platform/com/BusFaultLog.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<BusFaultLogWriter> g_writer{nullptr};

} // namespace

void SetBusFaultLog(BusFaultLogWriter writer) { g_writer = writer; }

void ReportBusFault(const std::string &line)
{
    // Loaded once, so a concurrent swap cannot null it before the call.
    if (const BusFaultLogWriter writer = g_writer.load())
        writer(line);
    else
        std::fprintf(stderr, "[com] %s\n", line.c_str());
}
