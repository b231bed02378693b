/*
 * Builds registrar script text by splicing a class's identities into fixed templates: one function
 * writes the HKCR entries of a class, the other the HKLM key of a helper object. Each result is a
 * complete root block, so callers can join them with +.
 */
#include "ie_toolbars/common/ToolbarScripts.h"

std::string ToolbarClassScript(const SToolbarClassScript &names)
{
    // Copied to std::string because + joins a literal only to a string object; two char pointers
    // cannot be added.
    const std::string progId = names.progId;
    const std::string clsid = names.clsid;
    return "HKCR\n{\n"
           "    " + progId + ".1 = s '" + names.progIdDescription + "'\n    {\n"
           "        CLSID = s '" + clsid + "'\n    }\n"
           "    " + progId + " = s '" + names.progIdDescription + "'\n    {\n"
           "        CLSID = s '" + clsid + "'\n"
           "        CurVer = s '" + progId + ".1'\n    }\n"
           "    NoRemove CLSID\n    {\n"
           "        ForceRemove " + clsid + " = s '" + names.description + "'\n        {\n"
           "            ProgID = s '" + progId + ".1'\n"
           "            VersionIndependentProgID = s '" + progId + "'\n"
           "            ForceRemove Programmable\n"
           "            InprocServer32 = s '%MODULE%'\n            {\n"
           "                val ThreadingModel = s 'Apartment'\n            }\n"
           "            TypeLib = s '" + names.libid + "'\n        }\n    }\n}\n";
}

std::string HelperObjectScript(const std::string &displayClsid)
{
    // NoRemove keeps the shared parent keys when the class is unregistered; the helper object's
    // own key has no such mark and is removed with its value.
    return "HKLM\n{\n    NoRemove SOFTWARE\n    {\n        NoRemove Microsoft\n        {\n"
           "            NoRemove Windows\n            {\n                NoRemove CurrentVersion\n                {\n"
           "                    NoRemove Explorer\n                    {\n"
           "                        NoRemove 'Browser Helper Objects'\n                        {\n"
           "                            " + displayClsid + "\n                            {\n"
           "                                val NoExplorer = s '1'\n                            }\n"
           "                        }\n                    }\n                }\n            }\n        }\n    }\n}\n";
}
