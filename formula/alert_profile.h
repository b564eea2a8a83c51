#pragma once
// CAlertProfile: the program's one alert record, shared by the alert profiles
// ("AlertProfile.inf"), the alert dialogs and the simple trend-line alerts.
//
// A record may also hold a compiled formula and a record set that the alert machinery attaches;
// they go with the record. The record set is held through a shared pointer whose deleter gives
// it back to the feed (the formula engine knows no feed types).

#include <cstdint>
#include <memory>
#include <string>

class TParser;

// A point of a chart line as an alert on a line keeps it: placement field (-1 when not
// placed), feed time and price.
struct AlertLinePoint {
    int tag = -1;
    std::uint32_t time = 0;
    double price = 0.0;
    // On a tick chart: the point's place among the ticks that share its time (0 the first).
    int within = 0;
    bool operator==(const AlertLinePoint&) const = default;
};

class CAlertProfile {
public:
    enum Direction { kAtOrAbove = 1, kAtOrBelow = 2 };

    CAlertProfile();
    ~CAlertProfile();
    // Copies the record's fields only; the attached formula and record set stay with their
    // record.
    CAlertProfile(const CAlertProfile& other);
    CAlertProfile& operator=(const CAlertProfile& other);
    void AssignFields(const CAlertProfile& other);
    // Copies every field a simple alert keeps (the profile's and its own), not the attached
    // objects nor the view's state.
    void AssignAlertFields(const CAlertProfile& other);
    bool SameFields(const CAlertProfile& other) const;

    std::string m_description;
    std::string m_sound;        // the wave file
    std::string m_formula;
    std::string m_field;
    int m_autoReset = 0;
    int m_custom = 0;
    std::uint32_t m_foreColor = 0xFF000000;   // text colour in alert lists
    std::uint32_t m_backColor = 0xFF000000;   // background in alert lists
    int m_direction = kAtOrAbove;

    // What a simple alert adds; the profile file keeps none of it.
    std::string m_target;       // target value of a field alert
    std::string m_symbol;       // qualified symbol; "symbol,interval" for an alert on a line
    int m_triggered = 0;
    int m_onLine = 0;
    AlertLinePoint m_lineAnchor;
    AlertLinePoint m_lineOther;
    int m_lineType = 0;         // drawing-tool kind of the line
    int m_lineAlertType = 0;    // 1 between the points, 2 ray from the anchor, 3 extended
    std::string m_lineDesc;
    double m_lineSlope = 0.0;   // change per bar, in price or (m_lineLogScale) in log10 price
    int m_lineLogScale = 0;     // the line is straight in log price: it was drawn on a log chart
    int m_linePureV = 0;
    int m_linePureH = 0;

    // Not saved: the alert's item in the simple-alert tree.
    void* m_treeItem = nullptr;
    // Not saved: a bar of the watch set and its distance in bars from the line's anchor, seen
    // while the set reached the anchor; it keeps the count once the anchor scrolls out of the set.
    std::uint32_t m_lineReachTime = 0;
    int m_lineReachWithin = 0;   // that bar's place among ticks of its time
    double m_lineReachBars = 0.0;

    std::unique_ptr<TParser> m_parser;        // attached compiled formula (optional)
    std::shared_ptr<void> m_recordSet;        // attached record set (optional)
};
