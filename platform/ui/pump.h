// The pump of a long job on the user-interface thread: removes and dispatches every waiting
// message from 0 to 0x380 and drops WM_NCRBUTTONDOWN (0xA4). Cheap enough to be called once
// per byte of a transfer: with nothing waiting it returns after a few compares.
#pragma once

namespace ui {

void PumpMessages();

}  // namespace ui
