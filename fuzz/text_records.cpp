// Text records and private-profile files read from any bytes; what a writer writes reads back.
#include "fuzz_support.h"

#include "util/private_profile.h"
#include "util/text_record.h"

#include <QBuffer>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::uint8_t mode = in.Byte();
    QByteArray bytes = in.RestBytes();

    // Even mode bytes test line reading and field parsing; odd ones test the private-profile file.
    if (mode % 2 == 0) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        std::string line;
        // The guard caps the number of lines read even if reading makes no progress.
        for (int guard = 0; guard < 100000 && TryReadRecordLine(buffer, line); ++guard) {
            if (line.find('\n') != std::string::npos)
                tq_fuzz::Finding("a read line holds its LF");
            const std::string value = TextAfterEquals(line);
            WinRect r = ParseRectLine(line);
            (void)r;
            LogFont font;
            ParseFontValue(value, font);
            WindowPlacement placement;
            ParsePlacementText(value, placement);
            (void)RecordAtoi(value);
            (void)RecordAtof(value);
            (void)UpperKeyOfLine(line);
            (void)TextBeforeSeparator(value, ",");
            // An opening StartExpr line hands its block to ReadExpressionBlock, which reads on
            // from the same buffer, so the loop resumes after that block.
            if (IsBlockOpen(line, "StartExpr"))
                (void)ReadExpressionBlock(buffer);
        }
        // Whatever a value holds, the line written for it reads back as the cleaned value.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // Only the first 4096 bytes become the written value.
        const std::string text = bytes.left(4096).toStdString();
        WriteTextLine(out, "Key", text);
        out.close();
        // Reopening read-only puts the position back at the start of what was written.
        out.open(QIODevice::ReadOnly);
        std::string back;
        // The writer cleans the value, so what reads back is compared with SanitizeRecordText's
        // result rather than the raw text.
        if (!TryReadRecordLine(out, back) || TextAfterEquals(back) != SanitizeRecordText(text))
            tq_fuzz::Finding("a written value did not read back");
        return 0;
    }

    // A private-profile file: look up the sections and keys it names.
    const QString path = tq_fuzz::ScratchPath("profile.ini");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    // At most the first 50 keys listed under Servers are looked up, each with a 255-character
    // limit.
    const QStringList keys = ReadPrivateProfileKeys(path, QStringLiteral("Servers"));
    for (const QString& k : keys.mid(0, 50))
        (void)ReadPrivateProfileString(path, QStringLiteral("Servers"), k, {}, 255);
    (void)ReadPrivateProfileInt(path, QStringLiteral("Brand"), QStringLiteral("Version"), 7);
    // Only modes with bit value 2 set, that is odd modes of 3 or 7 modulo 8 and so on, add the
    // write and read-back check.
    if (mode & 2) {
        WritePrivateProfileString(path, QStringLiteral("Servers"), QStringLiteral("Fuzz"), QStringLiteral("v"));
        if (ReadPrivateProfileString(path, QStringLiteral("Servers"), QStringLiteral("Fuzz")) != QStringLiteral("v"))
            tq_fuzz::Finding("a written profile key did not read back");
    }
    return 0;
}
