#pragma once
// CTimeAlertList: the time alerts of the Market Clock ("TimeAlerts.inf"). A time alert is a
// window of the trading day with a colour and an optional wave file; the main frame's
// one-second timer plays the wave once when the window opens (start <= t < end + 15), the
// Market Clock shows the colour while start <= t < end.
//
// File (fixed order; only the first line is compared):
//   [TimeAlerts]           ("[VqTimeAlerts]" accepted on reading)
//   Version=1.0
//   NumAlerts=<n>
//   <start s>,<end s>,<colour %d>,<wave path>     per alert; seconds of the day, the path may
//                                                 hold commas and may be empty

#include <QString>
#include <QTime>
#include <cstdint>
#include <string>
#include <vector>

struct CTimeAlert {
    int m_fired = 0;   // set by the timer when it played the alert; not saved
    // Hours and minutes of the window; an hour outside 0-23 (a file value of a day or more)
    // makes the time invalid and the alert never matches.
    int m_startHour = 0, m_startMinute = 0;
    int m_endHour = 0, m_endMinute = 0;
    std::uint32_t m_color = 0;
    std::string m_wavePath;

    void SetStart(const QTime& t) { m_startHour = t.hour(); m_startMinute = t.minute(); }
    void SetEnd(const QTime& t) { m_endHour = t.hour(); m_endMinute = t.minute(); }
    QTime StartTime() const { return QTime(m_startHour, m_startMinute); }   // invalid when out of range
    QTime EndTime() const { return QTime(m_endHour, m_endMinute); }
    // Seconds of the day as the file keeps them: (hour x 60 + minute) x 60.
    int StartSeconds() const { return (m_startHour * 60 + m_startMinute) * 60; }
    int EndSeconds() const { return (m_endHour * 60 + m_endMinute) * 60; }
    bool IsValid() const { return StartTime().isValid() && EndTime().isValid(); }
};

class CTimeAlertList {
public:
    static CTimeAlertList& Instance();
    static QString DefaultPath();   // "TimeAlerts.inf" in the program's home folder

    // Appends every alert of the file; a missing, unreadable or foreign file reads nothing.
    void Load(const QString& path = DefaultPath());
    // Writes the whole list; false when the file could not be written (the old file stays).
    bool Save(const QString& path = DefaultPath()) const;

    std::vector<CTimeAlert>& Alerts() { return m_alerts; }
    const std::vector<CTimeAlert>& Alerts() const { return m_alerts; }

private:
    std::vector<CTimeAlert> m_alerts;
};
