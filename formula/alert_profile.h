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

    std::unique_ptr<TParser> m_parser;        // attached compiled formula (optional)
    std::shared_ptr<void> m_recordSet;        // attached record set (optional)
};
