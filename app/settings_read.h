// The commands whose dialog opens on values read from the scanner first.
#pragma once

#include <utility>

#include "app/calverin_dlg.h"

// Reads the record, then runs the work on it. A failed read has already been reported by
// the command function: nothing opens, and the command ends with a status poll (the poll
// back at 5000 ms) so the window shows what the scanner says now.
template <typename Record, typename Work>
CCalverinDlg::CommandEnd WithSettingsRead(Record& record, Work&& work) {
    if (!record.Read())
        return CCalverinDlg::CommandEnd::Poll;
    return std::forward<Work>(work)(record);
}
