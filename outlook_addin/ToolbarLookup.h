#pragma once
// FindOrAddToolbar: the add-in's bar of a name on a window's bars. The first bar whose Name
// equals it is taken, emptied of the controls an earlier connection in the same Outlook run left
// on it, so that any number of connections shows one set; without one, a new temporary bar is
// added at the top. Either way it is protected against customising (msoBarNoCustomize). A bar
// that cannot be read is traced ("Toolbar is NULL") and passed over. Raises _com_error.

#include "platform/office/CommandBars.h"

CComPtr<CommandBar> FindOrAddToolbar(CommandBars *bars, const _bstr_t &name);

// The first bar whose Name equals `name`, or null; a bar that cannot be read is traced under
// `logMethod` and passed over. Raises _com_error when the bars cannot be counted.
CComPtr<CommandBar> FindToolbar(CommandBars *bars, const _bstr_t &name, const char *logMethod);
