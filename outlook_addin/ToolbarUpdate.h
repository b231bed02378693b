#pragma once
// UpdateToolbars: makes Outlook show a control's new state at once. Outlook redraws a control only
// when its bar is redrawn: with the explorer in front, giving the focus back from the bars does
// (and on versions other than 10 and 11 the control is shown again); otherwise a shown control
// is hidden and shown again, after taking the focus when asked (only when it could take it). No
// call goes through a missing explorer, and a COM error is logged and ends the update: the
// caller goes on.

#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookObjectModel.h"

void UpdateToolbars(_Application *application, int outlookVersion, CommandBarControl *control, bool setFocus);
