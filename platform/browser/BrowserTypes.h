#pragma once
// The interface tables and proxy classes of the browser's interfaces (DeskBand.h,
// SiteInterfaces.h, WebBrowser.h), so that a browser object, a band or a site can be handed to
// another thread of the process (CoMarshalInterThreadInterfaceInStream, the global interface
// table) and called there on its own thread.

// Registers the tables and proxy classes in the process. Idempotent, any thread; a browser host
// calls it before it sites anything, and so may a band that marshals the browser.
void RegisterBrowserTypes();
