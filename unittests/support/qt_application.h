// One Qt application for a whole test program, made before its first test and deleted after
// its last: Qt wants one per process, and one made after another was deleted would keep the
// first one's widgets alive. Including this header is all a Qt test program needs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <memory>

namespace testsupport {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace testsupport
