// A program folder for kpTrem.ini and a private state folder for ScanLog, both temporary.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "unittests/os/temp_folder.h"

class ImagingTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv program{"OMBRELAY_PROGRAM_FOLDER", folder.path()};
    ScopedEnv state{"XDG_STATE_HOME", folder.path()};

    void WriteIni(const std::string& text) { folder.Write("kpTrem.ini", text); }
    std::string ScanLogFile(const std::string& name) const {
        return folder.Read("ombrelay/ScanLog/" + name);
    }
    bool ScanLogHas(const std::string& name) const {
        return std::filesystem::exists(folder.File("ombrelay/ScanLog/" + name));
    }
};
