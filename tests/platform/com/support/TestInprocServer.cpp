// An in-process server library: what a deliverable .so exports for activation through
// InprocServer32.
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/ClassFactory.h"

namespace {

const char *const kScript = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F07} = s 'Test in-process object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

CComModule &Module()
{
    static CComModule module({{CLSID_TestInprocObject, &CreateTestObject, false, kScript}}, &TestTypeLibrary());
    return module;
}

} // namespace

QX_INPROC_SERVER_EXPORTS(Module(), false)
