/*
 * Makes the fake server reachable by its class id, either as a separate program through the
 * registrar script or as a class object in the test's own process, and gives tests a string-based
 * hold on its control interface. One of the two registrations has to be in place before Connect,
 * which creates the object by class id as a client would. Connect leaves one counted reference in
 * the hold, and the other calls go through it, converting text to BSTR and back.
 */
#include "testing/fake_server_process/FakeServerProcess.h"

#include "testing/fake_server_process/FakeQXSP.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/Registrar.h"

#include <sstream>

namespace testing_fake_sp {
namespace {

HRESULT ProgramRegistration(bool registering)
{
    std::map<std::string, std::string> replacements = QXSPRegistrarReplacements();
    // Registering and unregistering share these replacements, so the removal run names the same
    // program as the run that wrote the entries.
    replacements["MODULE"] = QX_FAKE_SP;
    return RegistrarRun(QXSPRegistrarScript(IDR_QXSPPROXY), replacements, registering, true);
}

} // namespace

HRESULT RegisterFakeServerProgram() { return ProgramRegistration(true); }
HRESULT UnregisterFakeServerProgram() { return ProgramRegistration(false); }

CInProcessFake::CInProcessFake()
{
    RegisterFakeQXSPTypes();
    NoteFakeStart();
    IClassFactory *factory = CreateClassFactory(&CreateFakeQXSP, true);
    m_result = CoRegisterClassObject(CLSID_QXSPProxy, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    // The class registration keeps its own reference to the factory, so the one from creation is
    // dropped here whether or not registering succeeded.
    factory->Release();
}

void CInProcessFake::Revoke()
{
    // The cookie is 0 before a registration and again after a revoke, so the destructor does
    // nothing after an explicit Revoke.
    if (m_cookie)
        CoRevokeClassObject(m_cookie);
    m_cookie = 0;
}

HRESULT CFakeServerControl::Connect()
{
    // Connecting again first gives up the earlier reference, which would otherwise leak. If that
    // was the last client of a fake program, the program may end, and the next creation then
    // starts one with default state.
    Release();
    RegisterFakeQXSPTypes();
    CComPtr<IUnknown> fake;
    const HRESULT hr =
        CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&fake));
    return FAILED(hr) ? hr : fake->QueryInterface(IID_IFakeQXSPControl, reinterpret_cast<void **>(&m_control));
}

void CFakeServerControl::Release()
{
    if (m_control)
        m_control->Release();
    m_control = nullptr;
}

std::string CFakeServerControl::Script(const std::string &script)
{
    if (!m_control)
        return "no fake";
    BSTR text = Utf8ToBstr(script);
    BSTR refusal = nullptr;
    // A refused script returns S_FALSE, which FAILED does not catch, so a refusal reaches the
    // caller through its text. The fixed message below covers a call that failed as such.
    const HRESULT hr = m_control->Script(text, &refusal);
    SysFreeString(text);
    std::string why = BstrToUtf8(refusal);
    SysFreeString(refusal);
    if (FAILED(hr))
        why = "the script call failed";
    return why;
}

HRESULT CFakeServerControl::Fire(const std::string &lines)
{
    if (!m_control)
        return E_POINTER;
    BSTR text = Utf8ToBstr(lines);
    const HRESULT hr = m_control->Fire(text);
    SysFreeString(text);
    return hr;
}

HRESULT CFakeServerControl::FireRepeatedly(const std::string &line, LONG times)
{
    if (!m_control)
        return E_POINTER;
    BSTR text = Utf8ToBstr(line);
    const HRESULT hr = m_control->FireRepeatedly(text, times);
    SysFreeString(text);
    return hr;
}

LONG CFakeServerControl::Number(HRESULT (IFakeQXSPControl::*get)(LONG *))
{
    // Without a hold the result stays -1, which a test can tell from a real count of 0.
    LONG value = -1;
    if (m_control)
        (m_control->*get)(&value);
    return value;
}

LONG CFakeServerControl::Fired() { return Number(&IFakeQXSPControl::GetFired); }
LONG CFakeServerControl::SinkCount() { return Number(&IFakeQXSPControl::GetSinkCount); }
LONG CFakeServerControl::ProcessId() { return Number(&IFakeQXSPControl::GetProcessId); }
LONG CFakeServerControl::StartCount() { return Number(&IFakeQXSPControl::GetStartCount); }
LONG CFakeServerControl::Held() { return Number(&IFakeQXSPControl::GetHeld); }
HRESULT CFakeServerControl::ReleaseHeld() { return m_control ? m_control->ReleaseHeld() : E_POINTER; }

std::vector<std::string> CFakeServerControl::Calls()
{
    std::vector<std::string> calls;
    BSTR lines = nullptr;
    if (m_control && SUCCEEDED(m_control->GetCalls(&lines))) {
        std::istringstream stream(BstrToUtf8(lines));
        // "DialNumber 555\nRequestSearch Ann|2\n" gives two entries, as the final line break adds
        // no empty one, and empty text gives none.
        for (std::string line; std::getline(stream, line);)
            calls.push_back(line);
    }
    // Without a hold this is still null, which SysFreeString accepts.
    SysFreeString(lines);
    return calls;
}

void CFakeServerControl::ClearCalls()
{
    if (m_control)
        m_control->ClearCalls();
}

} // namespace testing_fake_sp
