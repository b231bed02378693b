// The server program's entry: the application object decides what kind of run this is.

#include "server_process/QX_Vst_Ent_SPApp.h"

#include "platform/com/CoApi.h"

#include <malloc.h>

namespace {

// The C heap as a large directory page meets it in a fresh process, where every page of memory
// touched for the first time costs a fault and a page of zeros: the answer's text, its document,
// the contacts and the page's XML are made on the socket reader's and the search's threads one
// after another, so one arena lets each reuse what the one before freed, and large blocks come
// from that heap rather than from mappings of their own, made and unmapped each time. The heap
// grows in large steps (address space only until touched) and is not trimmed on each free: the
// page heap's idle release (platform/xml/XmlPageHeap.h) trims it once the process is idle.
void TuneCHeap()
{
    constexpr int kMegabyte = 1 << 20;
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_TOP_PAD, 32 * kMegabyte);
    ::mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
    ::mallopt(M_TRIM_THRESHOLD, 64 * kMegabyte);
}

} // namespace

int main(int argc, char **argv)
{
    TuneCHeap();
    CQX_Vst_Ent_SPApp &application = CQX_Vst_Ent_SPApp::Instance();
    application.m_arguments.assign(argv, argv + argc);
    const int exitCode = application.InitInstance() ? application.Run() : application.ExitInstance();
    CoUninitialize();
    return exitCode;
}
