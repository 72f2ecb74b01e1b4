// TEMPORARY: stands in for the counter-reset record until its own file is merged; drop
// this file then.
#include "app/calverin_dlg.h"

void CCalverinDlg::WriteCounterResetLog(int) {}
