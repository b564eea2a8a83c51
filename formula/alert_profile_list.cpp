#include "formula/alert_profile_list.h"
#include "util/record_line_report.h"

#include <QFile>
#include <strings.h>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

CAlertProfileList& CAlertProfileList::Instance()
{
    static CAlertProfileList list;
    return list;
}

QString CAlertProfileList::DefaultPath() { return LibraryPath("AlertProfile.inf"); }

void CAlertProfileList::Load(const QString& path)
{
    m_profiles.clear();
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    if (ReadRecordLine(file) != "[AlertProfile]")
        return;
    ReadRecordLine(file);   // version
    ReadRecordLine(file);   // count (the items themselves say how many there are)
    CAlertProfile working;
    std::string line;
    while (TryReadRecordLine(file, line)) {
        if (line == "[/AlertProfile]")
            break;
        if (line == "</Item>") {
            SetProfile(working.m_description, working);
            working = CAlertProfile();
            continue;
        }
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        if (key == "DESC")
            working.m_description = value;
        else if (key == "SOUND")
            working.m_sound = value;
        else if (key == "FORMULA")
            working.m_formula = value;
        else if (key == "FIELD")
            working.m_field = value;
        else if (key == "AUTORESET")
            working.m_autoReset = IsYesText(value) ? 1 : 0;
        else if (key == "CUSTOM")
            working.m_custom = IsYesText(value) ? 1 : 0;
        else if (key == "FG")
            working.m_foreColor = ParseWord32(value);
        else if (key == "BG")
            working.m_backColor = ParseWord32(value);
        else if (key == "DIRECTION")
            working.m_direction = RecordAtoi(value);
    }
}

bool CAlertProfileList::Save(const QString& path, QString* error) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[AlertProfile]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "Count=%d\n", int(m_profiles.size()));
        for (const auto& p : m_profiles) {
            WriteRecordLine(file, "<Item>\n");
            WriteRecordLine(file, "Desc=%s\n", p->m_description);
            WriteRecordLine(file, "Sound=%s\n", p->m_sound);
            WriteRecordLine(file, "Formula=%s\n", FormulaOnOneLine(p->m_formula));
            WriteRecordLine(file, "Field=%s\n", p->m_field);
            WriteYesNoLine(file, "AutoReset", p->m_autoReset != 0);
            WriteYesNoLine(file, "Custom", p->m_custom != 0);
            WriteRecordLine(file, "FG=%lu\n", (unsigned long)p->m_foreColor);
            WriteRecordLine(file, "BG=%lu\n", (unsigned long)p->m_backColor);
            WriteRecordLine(file, "Direction=%d\n", p->m_direction);
            WriteRecordLine(file, "</Item>\n");
        }
        WriteRecordLine(file, "[/AlertProfile]\n");
    }, error);
}

CAlertProfile* CAlertProfileList::FindProfile(const std::string& description)
{
    for (auto& p : m_profiles)
        if (strcasecmp(p->m_description.c_str(), description.c_str()) == 0)
            return p.get();
    return nullptr;
}

bool CAlertProfileList::RemoveProfile(const std::string& description)
{
    for (auto it = m_profiles.begin(); it != m_profiles.end(); ++it)
        if (strcasecmp((*it)->m_description.c_str(), description.c_str()) == 0) {
            m_profiles.erase(it);
            return true;
        }
    return false;
}

void CAlertProfileList::SetProfile(const std::string& description, const CAlertProfile& profile)
{
    if (CAlertProfile* existing = FindProfile(description)) {
        existing->AssignFields(profile);
        return;
    }
    m_profiles.push_back(std::make_unique<CAlertProfile>(profile));
}
