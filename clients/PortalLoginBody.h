#pragma once
// The web portal's log-in form, as the browser posts it:
//   "domain=&UserID=<user>&EnteredUserID=<user>&Password=<password>"
// Each value is percent-encoded as a form field (UTF-8 bytes; letters, digits and "*-._" kept,
// a space as "+", every other byte as "%XX"), so a password holding "&", "+", "%" or "=" reaches
// the portal as the user typed it and cannot split the form.

#include <string>

std::string BuildPortalLoginBody(const std::string &userName, const std::string &password);

// One value percent-encoded as a form field.
std::string FormEncode(const std::string &value);
