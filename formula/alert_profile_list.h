#pragma once
// CAlertProfileList: the named, reusable alert settings ("AlertProfile.inf"), offered by the
// alert dialogs, which add or replace a profile under its description and save the list.
//
// File (keys in mixed case, compared upper-cased on reading):
//   [AlertProfile]
//   Version=1.0
//   Count=<n>
//   <Item>                  per profile
//   Desc=... Sound=... Formula=... Field=...
//   AutoReset=Yes|No  Custom=Yes|No  FG=<%lu>  BG=<%lu>  Direction=<%d>
//   </Item>
//   [/AlertProfile]

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "formula/alert_profile.h"

class CAlertProfileList {
public:
    static CAlertProfileList& Instance();
    static QString DefaultPath();   // "AlertProfile.inf" in the program's home folder

    // Replaces the list with the file's profiles; a missing, unreadable or foreign file leaves
    // it empty; an item not closed by "</Item>" is dropped.
    void Load(const QString& path = DefaultPath());
    // Writes the list; false when the file could not be written (the old file stays), with the
    // reason in *error when asked for.
    bool Save(const QString& path = DefaultPath(), QString* error = nullptr) const;

    // Overwrites the fields of the profile with that description (case ignored) or appends a
    // copy of profile.
    void SetProfile(const std::string& description, const CAlertProfile& profile);
    CAlertProfile* FindProfile(const std::string& description);
    // Removes the profile of that description (case ignored) with what it holds; false when none.
    bool RemoveProfile(const std::string& description);

    const std::vector<std::unique_ptr<CAlertProfile>>& Profiles() const { return m_profiles; }
    void Clear() { m_profiles.clear(); }

private:
    std::vector<std::unique_ptr<CAlertProfile>> m_profiles;
};
