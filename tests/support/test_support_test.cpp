// The test support itself: what every test program relies on to find its fixtures.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "test_support.h"

namespace {

// The working folder and TQ_SOURCE_DIR as a test sets them, both restored when it goes.
class StartedElsewhere {
public:
    explicit StartedElsewhere(const QString& folder) : m_folder(QDir::currentPath())
    {
        if (const char* src = std::getenv("TQ_SOURCE_DIR"))
            m_source = src;
        unsetenv("TQ_SOURCE_DIR");
        QDir::setCurrent(folder);
    }
    ~StartedElsewhere()
    {
        QDir::setCurrent(m_folder);
        if (m_source)
            setenv("TQ_SOURCE_DIR", m_source->c_str(), 1);
    }
    StartedElsewhere(const StartedElsewhere&) = delete;
    StartedElsewhere& operator=(const StartedElsewhere&) = delete;

private:
    QString m_folder;
    std::optional<std::string> m_source;
};

// A test program started by hand from any folder (build/, a temporary one) finds the same
// fixtures as under CTest: charts of data-file symbols were empty when started from build/.
TEST(TestSupport, DataPathFindsTheFixturesFromAnyWorkingFolder)
{
    const QString underCtest = tq::test::dataPath("sim/decimals/EURUSD.csv");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const StartedElsewhere started(elsewhere.path());
    const QString byHand = tq::test::dataPath("sim/decimals/EURUSD.csv");
    EXPECT_TRUE(QFileInfo(byHand).isAbsolute()) << byHand.toStdString();
    EXPECT_TRUE(QFileInfo::exists(byHand)) << byHand.toStdString();
    EXPECT_EQ(QFileInfo(byHand).canonicalFilePath(), QFileInfo(underCtest).canonicalFilePath());
}

} // namespace
