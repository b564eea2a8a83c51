// Which wave files the player hands to the sound library: only those it can read to their end.
#include "tests/support/test_support.h"

#include "util/wave_player.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray Chunk(const char* id, const QByteArray& body, bool bigEndian = false, qint64 statedLength = -1)
{
    char length[4];
    const quint32 n = quint32(statedLength < 0 ? body.size() : statedLength);
    if (bigEndian)
        qToBigEndian(n, length);
    else
        qToLittleEndian(n, length);
    QByteArray chunk = QByteArray(id, 4) + QByteArray(length, 4) + body;
    if (body.size() % 2)
        chunk += '\0';
    return chunk;
}

QByteArray Wave(const QByteArray& chunks, const char* riff = "RIFF")
{
    return QByteArray(riff, 4) + QByteArray(4, '\0') + "WAVE" + chunks;
}

// 8 kHz mono 16-bit PCM.
const QByteArray kFormat = QByteArray::fromHex("01000100401f0000803e000002001000");
const QByteArray kSamples(400, '\x10');

TEST(WavePlayer, OnlyFilesTheLibraryCanReadToTheirEndArePlayed)
{
    const QByteArray whole = Wave(Chunk("fmt ", kFormat) + Chunk("data", kSamples));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"format and data", whole, true},
        {"an odd chunk before the data, padded", Wave(Chunk("fmt ", kFormat) + Chunk("LIST", "abc") + Chunk("data", kSamples)), true},
        {"big-endian", Wave(Chunk("fmt ", kFormat, true) + Chunk("data", kSamples, true), "RIFX"), true},
        {"four bytes of the head", "RIFF", false},
        {"empty", "", false},
        {"the head alone", Wave({}), false},
        {"cut inside the format chunk", whole.left(30), false},
        {"cut inside the data", whole.left(whole.size() - 1), false},
        {"data longer than the file says", Wave(Chunk("fmt ", kFormat) + Chunk("data", kSamples, false, 4000)), false},
        {"data without a length", Wave(Chunk("fmt ", kFormat) + Chunk("data", kSamples, false, 0)), false},
        {"data before the format", Wave(Chunk("data", kSamples) + Chunk("fmt ", kFormat)), false},
        {"no data", Wave(Chunk("fmt ", kFormat)), false},
        {"a format chunk too short", Wave(Chunk("fmt ", kFormat.left(14)) + Chunk("data", kSamples)), false},
        {"not a wave", QByteArray("RIFF") + QByteArray(4, '\0') + "AVI " + Chunk("data", kSamples), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("sound.wav"));
        ASSERT_TRUE(tq::test::writeFileBytes(path, c.bytes));
        EXPECT_EQ(IsWholeWaveFile(path), c.whole) << c.name;
    }
    EXPECT_FALSE(IsWholeWaveFile(dir.filePath(QStringLiteral("none.wav"))));
}

TEST(WavePlayer, TheShippedSoundsAreWhole)
{
    const QString bin = qEnvironmentVariable("TQ_BIN_DIR");
    for (const char* name : {"Alarm", "Bell", "Chime", "Default", "Falling", "Rising"})
        EXPECT_TRUE(IsWholeWaveFile(bin + QStringLiteral("/Sounds/") + QLatin1String(name) + QStringLiteral(".wav"))) << name;
}

} // namespace
