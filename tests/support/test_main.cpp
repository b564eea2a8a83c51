// Test entry point: a Qt application object (widgets ones run offscreen) and a fresh, empty
// program home folder for the whole test program, so no test ever touches a user's files.
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef TQ_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    setenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit().constData(), 1);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
