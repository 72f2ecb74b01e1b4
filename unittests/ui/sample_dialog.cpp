/*
 * Installs the sample script, whose path is fixed at build time, as the built-in resources for one
 * scope.
 */
#include "unittests/ui/sample_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/resources.h"

namespace sample {

std::string SampleScriptPath() {
    return OMBRELAY_SAMPLE_RC;
}

ScopedSampleResources::ScopedSampleResources() {
    std::ifstream in(SampleScriptPath());
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    EXPECT_TRUE(ui::UseScriptForTest(text.str(), error)) << error;
}

ScopedSampleResources::~ScopedSampleResources() {
    std::string error;
    // Unloads any pack, then installs an empty script; errors are ignored.
    ui::UnloadLanguagePack();
    ui::UseScriptForTest({}, error);
}

}  // namespace sample
