#pragma once
// The browser stand-in's switches and record ("browser.switches", "browser.record": the stand-in
// files of hosts/standin). A switch is a line of the switches file that makes one call fail:
//   "refuse QueryService"  a band site refuses every service
//   "site without window"  a band site's IOleWindow::GetWindow gives no window (E_FAIL)
//   "band without rebar"   band sites are made outside the rebar
//   "fail ShowBrowserBar", "fail Navigate", "fail Navigate2"   the browser's call answers E_FAIL
//   "refuse Advise"        the browser's event connection point answers CONNECT_E_ADVISELIMIT
// Each record line is what one window did or was asked: "window N: text".

#include "hosts/standin/StandInFiles.h"

#include "platform/com/ComTypes.h"

#include <string>

namespace browser_host {

inline constexpr const char *kRefuseQueryService = "refuse QueryService";
inline constexpr const char *kSiteWithoutWindow = "site without window";
inline constexpr const char *kBandWithoutRebar = "band without rebar";
inline constexpr const char *kFailShowBrowserBar = "fail ShowBrowserBar";
inline constexpr const char *kFailNavigate = "fail Navigate";
inline constexpr const char *kFailNavigate2 = "fail Navigate2";
inline constexpr const char *kRefuseAdvise = "refuse Advise";

const standin::CStandInFiles &Files();
bool SwitchOn(const char *name);
void Record(int window, const std::string &text);
// "0x80004005", as records write results.
std::string HResultText(HRESULT hr);

} // namespace browser_host
