// Replays a fuzz target's corpus (its seeds and every input that once found a fault) as an
// ordinary test, so the build without libFuzzer keeps checking them.
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FuzzCorpus, EveryInputRunsClean)
{
    QDirIterator it(QStringLiteral(TQ_FUZZ_CORPUS), QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(path.toStdString());
        // A finding aborts the process; the trace above names the input.
        fprintf(stderr, "replay %s\n", qPrintable(path));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    EXPECT_GT(count, 0) << "no corpus in " << TQ_FUZZ_CORPUS;
}
