/*
 * Registers a googletest environment during static initialization; its SetUp builds the single
 * QApplication and its TearDown destroys it, so TestApplication may be called only between the
 * two.
 */
#include "tests/common/qt_test_application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

#include <memory>

// Leaks inside Qt's and fontconfig's own caches are not ours; the list names them by library.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" PELVOR_QT_LSAN_SUPPRESSIONS;
}

namespace pelvor::test {
namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// QApplication keeps references to these, so they must outlive it.
int argc = 1;
char program_name[] = "pelvor-widget-tests";
char* argv[] = {program_name, nullptr};

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Must come before the QApplication constructor, which picks the platform; a value already
        // set wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
        ASSERT_GE(QFontDatabase::addApplicationFont(kDejaVuSans), 0) << kDejaVuSans;
        QApplication::setFont(QFont("DejaVu Sans", 9));
    }
    void TearDown() override { application.reset(); }

    std::unique_ptr<QApplication> application;
};

// Googletest owns and deletes the environment, so nothing here may delete it.
QtApplicationEnvironment* const environment = static_cast<QtApplicationEnvironment*>(
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment));

} // namespace

QApplication& TestApplication() {
    return *environment->application;
}

} // namespace pelvor::test
