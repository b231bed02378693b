#pragma once
// The registrar scripts of a toolbar library's classes, made from their identities: the two
// ProgIDs (the version-independent one with CurVer), the class key (replaced when present) with
// ProgID, VersionIndependentProgID, Programmable, InprocServer32 ("Apartment") and TypeLib, plus
// the machine key the band's script adds (the browser helper object's key).

#include <string>

struct SToolbarClassScript {
    const char *progId;            // version-independent; ".1" is the versioned one
    const char *progIdDescription; // the ProgIDs' default value
    const char *clsid;             // braced
    const char *description;       // the class key's default value
    const char *libid;             // braced
};

std::string ToolbarClassScript(const SToolbarClassScript &names);
// HKLM: the helper object's key (spelled as given) with NoExplorer = "1".
std::string HelperObjectScript(const std::string &displayClsid);
