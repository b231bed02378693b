#pragma once
// The test add-in (qx_test_outlook_addin): an Office COM add-in that records in the stand-in
// record "testaddin" every call it gets, each line ending " thread=<id>" of the calling thread,
// and what it reads of Outlook's object model when events come:
//   "OnConnection mode=<M> version=<text>", "OnAddInsUpdate", "OnStartupComplete",
//   "OnBeginShutdown", "OnDisconnection mode=<M>", "Quit";
//   "explorer <event>" for each explorer event of the explorer active at connection;
//   on SelectionChange "selection <count>: <FullName> business=<..> home=<..> mobile=<..>";
//   "NewInspector <item kind> editor=<type> class=<window class>", then the new inspector's
//   "inspector Activate" and "inspector Close" with, on Close, "CurrentItem after Close <result>";
//   "unloaded" when its library goes.
// The ribbon: "GetCustomUI <ribbon type>"; "Ribbon_OnLoad <result of asking for IRibbonUI>";
// "GetEnabled|GetImage|OnAction <id> tag=<tag> in an inspector" (or "without a context").
// A failing call of the object model is recorded "error <member> <result>". Its switches
// ("testaddin.switches"): "fail OnConnection" makes OnConnection answer E_FAIL; "ribbon=<kind>"
// gives ribbon markup ("valid", "ampersand", "other namespace", "unknown callback"; none without);
// "disable <id>" makes GetEnabled of that button answer false; "invalidate on action" makes
// OnAction invalidate the ribbon, "invalidate=<id>" one control; "bars" makes it build a command
// bar on the explorer at connection (or find the one an earlier connection left), recording
// "bar built" or "bar found: <captions>", "face <PasteFace result> formats kept <N> restored",
// "click <caption>" and "change <text>".

#include "platform/com/ComTypes.h"

inline constexpr CLSID CLSID_TestAddIn = MakeGuid("7D2C4B10-3E5A-4C6B-8F1D-2A9E0B7C5D31");
inline constexpr const char *kTestAddInProgId = "QxTest.OutlookAddIn";
