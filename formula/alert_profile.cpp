#include "formula/alert_profile.h"

#include "formula/parser.h"

CAlertProfile::CAlertProfile() = default;
CAlertProfile::~CAlertProfile() = default;

CAlertProfile::CAlertProfile(const CAlertProfile& other) { AssignFields(other); }

CAlertProfile& CAlertProfile::operator=(const CAlertProfile& other)
{
    AssignFields(other);
    return *this;
}

void CAlertProfile::AssignFields(const CAlertProfile& other)
{
    if (this == &other)
        return;
    m_description = other.m_description;
    m_sound = other.m_sound;
    m_formula = other.m_formula;
    m_field = other.m_field;
    m_autoReset = other.m_autoReset;
    m_custom = other.m_custom;
    m_foreColor = other.m_foreColor;
    m_backColor = other.m_backColor;
    m_direction = other.m_direction;
}

void CAlertProfile::AssignAlertFields(const CAlertProfile& o)
{
    if (this == &o)
        return;
    AssignFields(o);
    m_target = o.m_target;
    m_symbol = o.m_symbol;
    m_triggered = o.m_triggered;
    m_onLine = o.m_onLine;
    m_lineAnchor = o.m_lineAnchor;
    m_lineOther = o.m_lineOther;
    m_lineType = o.m_lineType;
    m_lineAlertType = o.m_lineAlertType;
    m_lineDesc = o.m_lineDesc;
    m_lineSlope = o.m_lineSlope;
    m_lineLogScale = o.m_lineLogScale;
    m_linePureV = o.m_linePureV;
    m_linePureH = o.m_linePureH;
}

bool CAlertProfile::SameFields(const CAlertProfile& o) const
{
    return m_description == o.m_description && m_sound == o.m_sound &&
           m_formula == o.m_formula && m_field == o.m_field && m_autoReset == o.m_autoReset &&
           m_custom == o.m_custom && m_foreColor == o.m_foreColor &&
           m_backColor == o.m_backColor && m_direction == o.m_direction;
}
