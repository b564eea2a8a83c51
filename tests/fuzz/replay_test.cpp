// Replays a fuzz target's corpus (its seeds and every input that once found a fault) as an
// ordinary test, so the build without libFuzzer keeps checking them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FuzzCorpus, EveryInputRunsClean)
{
    // TQ_FUZZ_REPLAY names another folder (or one file) to replay, for a fresh crash input.
    const QString chosen = qEnvironmentVariable("TQ_FUZZ_REPLAY", QStringLiteral(TQ_FUZZ_CORPUS));
    QStringList files;
    if (QFileInfo(chosen).isFile())
        files << chosen;
    QDirIterator it(QFileInfo(chosen).isDir() ? chosen : QString(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    int count = 0;
    files.sort();
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(path.toStdString());
        // A finding aborts the process; the trace above names the input.
        fprintf(stderr, "replay %s\n", qPrintable(path));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    EXPECT_GT(count, 0) << "no input in " << chosen.toStdString();
    // What the target keeps (windows, their manager) ends while the application object stands.
    tq_fuzz::EndKept();
}
