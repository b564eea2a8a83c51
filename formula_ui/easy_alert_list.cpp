#include "formula_ui/easy_alert_list.h"

#include "util/home_folder.h"
#include "util/text_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString TrimRight(QString text)
{
    int end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

// Key of a keyed line: the text before the first "=", trimmed and upper-cased.
QString KeyOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return (eq >= 0 ? line.left(eq) : line).trimmed().toUpper();
}
} // namespace

CEasyAlertList& CEasyAlertList::Instance()
{
    static CEasyAlertList list;
    return list;
}

QString CEasyAlertList::DownloadedPath() { return ProgramHomePath(QStringLiteral("SqEasyAlerts.inf")); }

QString CEasyAlertList::DefaultPath()
{
    // The content service's list in the home folder wins; until one arrives, the list shipped
    // beside the program keeps the dialog from opening empty.
    const QString downloaded = DownloadedPath();
    if (QFileInfo::exists(downloaded))
        return downloaded;
    const QString shipped = QDir(ProgramExeFolder()).filePath(QStringLiteral("SqEasyAlerts.inf"));
    return QFileInfo::exists(shipped) ? shipped : downloaded;
}

void CEasyAlertList::Read(const QString& path)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Lines come through the record reader, which bounds how long a line it takes.
    auto readLine = [&file](QString& out) {
        std::string bytes;
        if (ReadNextRecordLine(file, bytes) == RecordLineRead::End)
            return false;
        out = QString::fromStdString(bytes);
        return true;
    };
    QString line;
    if (!readLine(line) || line != QLatin1String("[EasyAlerts]"))
        return;
    CEasyAlert entry;
    bool entryOpen = false;   // a close without its open adds nothing
    // Reads a block's lines up to its end key, joined with CR LF.
    auto readBlock = [&](const QString& endKey) {
        QStringList lines;
        QString blockLine;
        while (readLine(blockLine)) {
            blockLine = TrimRight(blockLine);
            if (KeyOf(blockLine) == endKey)
                break;
            lines << blockLine;
        }
        return lines.join(QLatin1String("\r\n"));
    };
    while (readLine(line)) {
        line = TrimRight(line);
        if (line == QLatin1String("[/EasyAlerts]"))
            break;
        if (line.compare(QLatin1String("<FormulaDefinition>"), Qt::CaseInsensitive) == 0) {
            entry = CEasyAlert{};
            entryOpen = true;
            continue;
        }
        if (line.compare(QLatin1String("</FormulaDefinition>"), Qt::CaseInsensitive) == 0) {
            if (entryOpen)
                m_entries.push_back(entry);
            entryOpen = false;
            continue;
        }
        const QString key = KeyOf(line);
        const int eq = line.indexOf(QLatin1Char('='));
        const QString value = eq >= 0 ? line.mid(eq + 1) : QString();
        if (key == QLatin1String("<FORMULA>"))
            entry.m_formula = readBlock(QStringLiteral("</FORMULA>"));
        else if (key == QLatin1String("<HELP>"))
            entry.m_help = readBlock(QStringLiteral("</HELP>"));
        else if (eq < 0)
            continue;
        else if (key == QLatin1String("CATEGORY"))
            entry.m_category = value;
        else if (key == QLatin1String("TYPE"))
            entry.m_type = value;
        else if (key == QLatin1String("NAME"))
            entry.m_name = value;
    }
}

QString FillIntervalPlaceholder(const QString& formula, const QString& interval)
{
    static const QString kPlaceholder = QStringLiteral("[Interval]");
    QString result;
    int from = 0;
    for (int at = formula.indexOf(kPlaceholder, from); at >= 0; at = formula.indexOf(kPlaceholder, from)) {
        result += formula.mid(from, at - from) + interval;
        from = at + kPlaceholder.size();
    }
    return result + formula.mid(from);
}
