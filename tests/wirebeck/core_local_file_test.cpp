// The writer behind a download's LocalFile, and the opening of the files the components send.
#include "wirebeck/local_file_reader.h"
#include "wirebeck/local_file_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using wb::LocalFileWriter;

QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 131 + seed);
    return b;
}

qint64 sizeOnDisk(const QString& name) { return QFile(name).size(); }

// Pieces of every size the socket hands out, mixed: the file holds them whole and in order,
// small ones wait in the buffer and a large one goes out at once, after what was held.
TEST(LocalFileWriter, MixedPiecesArriveWholeAndInOrder)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("out.bin");
    LocalFileWriter w;
    ASSERT_TRUE(w.open(name.toStdString()));
    QByteArray expected;
    struct Step { int size; qint64 onDiskAfter; };
    const std::vector<Step> steps = {
        {100, 0},            // held
        {65535, 65635},      // large: what is held, then the piece
        {1, 65635},          // held
        {16383, 65635},      // just under a large piece: held
        {65535, 147554},
        {50000, 147554 + 50000},
    };
    int seed = 0;
    for (const Step& s : steps) {
        const QByteArray piece = pattern(s.size, ++seed);
        ASSERT_TRUE(w.write(piece.constData(), std::size_t(piece.size())));
        expected += piece;
        EXPECT_EQ(sizeOnDisk(name), s.onDiskAfter) << "after a piece of " << s.size;
    }
    // Small pieces past the buffer's size are flushed as it fills.
    for (int i = 0; i < 100; ++i) {
        const QByteArray piece = pattern(1000, i);
        ASSERT_TRUE(w.write(piece.constData(), std::size_t(piece.size())));
        expected += piece;
    }
    ASSERT_TRUE(w.close());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == expected);
}

TEST(LocalFileWriter, ResumeWritesFromTheOffsetAndKeepsWhatCameBefore)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("part.bin");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    LocalFileWriter w;
    ASSERT_TRUE(w.open(name.toStdString(), true, 4));
    ASSERT_TRUE(w.write("abc", 3));
    ASSERT_TRUE(w.close());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0123abc789"));

    // Resuming needs the file; a new download creates it.
    EXPECT_FALSE(w.open(dir.filePath("none.bin").toStdString(), true, 4));
    EXPECT_FALSE(w.open(dir.filePath("no-folder/x.bin").toStdString()));
    EXPECT_FALSE(w.isOpen());
}

// A full disk: a failed write is reported where it happens, by write for a large piece and by
// close for the held rest, never as success.
TEST(LocalFileWriter, AFullDiskFailsTheWriteThatMeetsIt)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const QByteArray large = pattern(20000, 1);
    {
        LocalFileWriter w;
        ASSERT_TRUE(w.open("/dev/full"));
        EXPECT_FALSE(w.write(large.constData(), std::size_t(large.size())));
        EXPECT_FALSE(w.write("x", 1));   // failed stays failed
        EXPECT_FALSE(w.close());
    }
    {
        LocalFileWriter w;
        ASSERT_TRUE(w.open("/dev/full"));
        EXPECT_TRUE(w.write("held", 4));
        EXPECT_FALSE(w.close());
    }
}

// Only an existing regular file opens for reading, with its size; a folder, a missing name and
// a pipe (which would wait for a writer) do not.
TEST(LocalFileReader, OpensOnlyARegularFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("in.bin");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(3000, 7));
    }
    std::uint64_t size = 0;
    std::FILE* file = wb::openFileForReading(name.toStdString(), &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, 3000u);
    char block[4000];
    EXPECT_EQ(std::fread(block, 1, sizeof block, file), 3000u);
    EXPECT_EQ(QByteArray(block, 3000), pattern(3000, 7));
    std::fclose(file);

    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& other : {dir.path(), dir.filePath("missing"), fifo}) {
        SCOPED_TRACE(other.toStdString());
        size = 7;
        EXPECT_EQ(wb::openFileForReading(other.toStdString(), &size), nullptr);
        EXPECT_EQ(size, 7u);
    }
}

} // namespace
