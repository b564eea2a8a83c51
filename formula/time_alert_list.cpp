/*
 * Keeps one process-wide list of time alerts and moves it to and from a text file. Load checks the
 * header line, skips the version line, reads the count and parses each alert line into hours,
 * minutes, colour and wave path, appending to whatever the list already holds. Save rewrites the
 * whole file in the same layout.
 */
#include "formula/time_alert_list.h"
#include "util/record_line_report.h"

#include <QFile>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

CTimeAlertList& CTimeAlertList::Instance()
{
    // Created on the first call and shared by every caller after that.
    static CTimeAlertList list;
    return list;
}

QString CTimeAlertList::DefaultPath() { return LibraryPath("TimeAlerts.inf"); }

void CTimeAlertList::Load(const QString& path)
{
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    const std::string head = ReadRecordLine(file);
    if (head != "[TimeAlerts]" && head != "[VqTimeAlerts]")
        return;
    ReadRecordLine(file);   // version
    const int count = ValueAfterEqualsInt(ReadRecordLine(file));
    // Stops at the stated count or at end of file, whichever comes first, so a shorter file gives
    // fewer alerts.
    for (int i = 0; i < count && !file.atEnd(); ++i) {
        const std::string line = ReadRecordLine(file);
        if (line.empty())
            continue;   // still counts as one of the alerts
        std::string_view rest(line);
        auto next = [&rest]() {
            const size_t comma = rest.find(',');
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        };
        const int start = RecordAtoi(rest);
        next();
        const int end = RecordAtoi(rest);
        next();
        const std::uint32_t color = ParseWord32(rest);
        next();
        CTimeAlert alert;
        // Seconds below a whole minute are dropped: 34259 gives 9:30, and 90000 gives hour 25,
        // which StartTime turns into an invalid time.
        alert.m_startHour = start / 3600;
        alert.m_startMinute = (start % 3600) / 60;
        alert.m_endHour = end / 3600;
        alert.m_endMinute = (end % 3600) / 60;
        alert.m_color = color;
        // Everything after the third comma, commas included, becomes the path.
        alert.m_wavePath = std::string(rest);
        m_alerts.push_back(std::move(alert));
    }
}

bool CTimeAlertList::Save(const QString& path) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[TimeAlerts]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "NumAlerts=%d\n", int(m_alerts.size()));
        for (const CTimeAlert& a : m_alerts)
            WriteRecordLine(file, "%d,%d,%d,%s\n", a.StartSeconds(), a.EndSeconds(),
                            int(std::int32_t(a.m_color)), a.m_wavePath);
    });
}
