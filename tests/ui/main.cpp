#include "support/PrivateHomes.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The window tests need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The settings and the recovery copies go into folders of the test program's own.
    const qw::test::PrivateHomes homes;
    QApplication app(argc, argv);
    // What the tests remember goes into a folder of their own, never into the user's settings.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
