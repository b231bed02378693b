/*
 * Turns the HRESULT inside a _com_error into readable text and raises such errors. ErrorMessage
 * searches a fixed table, falls back to the number in hexadecimal, and keeps the text in the error
 * object for later calls. _com_issue_error is the throw that CheckError reaches for a failing
 * result.
 */
#include "platform/com/ComError.h"

#include "platform/com/ComTypes.h"

#include <cstdio>

namespace {

struct SResultText {
    HRESULT hr;
    const char *text;
};

// No text may be empty, since ErrorMessage takes an empty message to mean that no entry matched.
// Its loop does not stop at a match, so of two entries with one code the later would win.
constexpr SResultText kResultTexts[] = {
    {S_OK, "The operation completed successfully."},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_HANDLE, "The handle is invalid."},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_ACCESSDENIED, "Access is denied."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
    {RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread."},
    {RPC_S_SERVER_UNAVAILABLE_HR, "The RPC server is unavailable."},
};

} // namespace

// The pointer leads into m_message, so it is good only while this error object lives.
const char *_com_error::ErrorMessage() const
{
    if (m_message.empty()) {
        for (const auto &entry : kResultTexts)
            if (entry.hr == m_hr)
                m_message = entry.text;
        if (m_message.empty()) {
            char text[32];
            // The longest result is 24 characters and the terminator, for example "Unknown error
            // 0x80040150" for REGDB_E_READREGDB, which has no entry.
            std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(m_hr));
            m_message = text;
        }
    }
    return m_message.c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
