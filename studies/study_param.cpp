#include "studies/study_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/number_range.h"
#include "util/owner_draw_combo.h"
#include "util/message_boxes.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "util/up_down_edit.h"

namespace {
struct PriceFieldEntry { int code; const char* name; };
// In the order the combo and the name look-up use.
constexpr PriceFieldEntry kPriceFields[] = {
    {kPriceOpen, "Open"}, {kPriceHigh, "High"}, {kPriceLow, "Low"}, {kPriceClose, "Close"},
    {kPriceAvgHL, "AvgHL"}, {kPriceAvgHLC, "AvgHLC"}, {kPriceAvgOHLC, "AvgOHLC"},
};

bool IsIntKind(int kind) { return (kind >= 0 && kind <= 5) || kind == 7 || kind == 8; }

template <class W>
W* Control(QWidget* dialog, int id)
{
    return dialog ? dialog->findChild<W*>(QString::number(id)) : nullptr;
}
} // namespace

std::string PriceFieldName(int code)
{
    for (const auto& e : kPriceFields)
        if (e.code == code)
            return e.name;
    return "Close";
}

int PriceFieldFromName(std::string_view name)
{
    for (const auto& e : kPriceFields)
        if (name == e.name)
            return e.code;
    return kPriceClose;
}

void FillPriceFieldCombo(QComboBox* combo)
{
    if (!combo)
        return;
    for (const auto& e : kPriceFields)
        combo->addItem(QString::fromLatin1(e.name), e.code);
}

CStudyParam::CStudyParam(int id, int kind, int defaultValue, std::string name)
    : m_intValue(defaultValue), m_name(std::move(name)), m_id(id), m_kind(kind)
{
}

std::string CStudyParam::GetValueText() const
{
    if (IsIntKind(m_kind))
        return IntToText(m_intValue);   // colours as signed decimals, as stored files hold them
    switch (m_kind) {
    case kParamPercent:
    case kParamDouble:
        return StringPrintf("%.4f", m_doubleValue);
    case kParamText:
        return m_textValue;
    default:
        return {};
    }
}

void CStudyParam::SetValueText(std::string_view text)
{
    // Colours go through the one colour reader (a file may hold the unsigned form) and widths
    // are kept to those the width list offers (a damaged one would paint the whole pane).
    if (m_kind == kParamColor)
        m_intValue = int(int32_t(ParseColorField(text)));
    else if (m_kind == kParamLineWidth)
        m_intValue = PenWidthInRange(RecordAtoi(text));
    else if (IsIntKind(m_kind))
        m_intValue = RecordAtoi(text);
    else if (m_kind == kParamPercent || m_kind == kParamDouble)
        m_doubleValue = StoredDecimal(text);
    else if (m_kind == kParamText)
        m_textValue = std::string(text);
}

void CStudyParam::ToDialog(QWidget* dialog) const
{
    switch (m_kind) {
    case kParamPositiveInt: case kParamInt: case kParamInt7: case kParamInt8:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            e->setText(QString::number(m_intValue));
        break;
    case kParamPriceField:
    case kParamLineWidth:
        if (auto* c = Control<QComboBox>(dialog, m_id)) {
            if (m_kind == kParamPriceField) {
                c->clear();
                FillPriceFieldCombo(c);
            } else {
                FillLineWidthCombo(c, -1);   // widths 1 to 8, drawn as lines
            }
            // Nothing selected unless the value is one of the items.
            c->setCurrentIndex(-1);
            SelectComboItemData(c, m_intValue);
        }
        break;
    case kParamColor:
        if (auto* b = Control<CColorButton>(dialog, m_id))
            InitColorButton(b, uint32_t(m_intValue));
        break;
    case kParamCheck:
        if (auto* c = Control<QCheckBox>(dialog, m_id))
            c->setChecked(m_intValue != 0);
        break;
    case kParamPercent:
    case kParamDouble:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            e->setText(QString::fromStdString(FormatDecimals(m_doubleValue, 2)));
        break;
    case kParamText:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            e->setText(QString::fromStdString(m_textValue));
        break;
    case kParamSpin1000: case kParamSpin1000b: case kParamSpin100: case kParamSpinSigned:
        if (auto* s = Control<CUpDownEdit>(dialog, m_id)) {
            const auto [low, high] = SpinRange();
            s->SetStepRange(low, high);
        }
        break;
    default:
        break;
    }
}

std::pair<int, int> CStudyParam::SpinRange() const
{
    switch (m_kind) {
    case kParamSpin1000: case kParamSpin1000b: return {1, 1000};
    case kParamSpin100: return {0, 100};
    case kParamSpinSigned: return {-1000, 1000};
    default: return {0, 0};
    }
}

bool CStudyParam::IsIntegerBox() const
{
    return m_kind == kParamPositiveInt || m_kind == kParamInt || m_kind == kParamInt7 || m_kind == kParamInt8;
}

bool CStudyParam::TakesSpinArrows() const { return IsIntegerBox() || m_kind == kParamPercent; }

const CStudyParam* SpinOfBox(const std::vector<std::unique_ptr<CStudyParam>>& params, const CStudyParam& box)
{
    if (!box.TakesSpinArrows())
        return nullptr;
    size_t boxIndex = 0;
    for (const auto& p : params) {
        if (p.get() == &box)
            break;
        if (p->TakesSpinArrows())
            ++boxIndex;
    }
    for (const auto& p : params)
        if (p->IsSpinControl() && boxIndex-- == 0)
            return p.get();
    return nullptr;
}

std::string CStudyParam::CheckMessage(bool hasSelection) const
{
    if (m_kind == kParamPositiveInt && m_intValue < 1)
        return "Provide a value of 1 or greater for " + m_name;
    if ((m_kind == kParamPriceField || m_kind == kParamLineWidth) && !hasSelection)
        return "You must select something from the " + m_name + " list.";
    if (m_kind == kParamPercent && !NumberInRange(m_doubleValue, 0.0, 100.0))
        return "Provide a value between 0 and 100 for " + m_name;
    return {};
}

int CStudyParam::FromDialog(QWidget* dialog, int showErrors)
{
    bool hasSelection = true;
    switch (m_kind) {
    case kParamPositiveInt: case kParamInt: case kParamInt7: case kParamInt8:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            m_intValue = RecordAtoi(e->text().toStdString());
        break;
    case kParamPriceField:
    case kParamLineWidth:
        if (auto* c = Control<QComboBox>(dialog, m_id)) {
            hasSelection = c->currentIndex() >= 0;
            if (hasSelection)
                m_intValue = c->currentData().toInt();
        }
        break;
    case kParamColor:
        if (auto* b = Control<CColorButton>(dialog, m_id))
            m_intValue = int(b->Color());
        break;
    case kParamCheck:
        if (auto* c = Control<QCheckBox>(dialog, m_id))
            m_intValue = c->isChecked() ? 1 : 0;
        break;
    case kParamPercent:
    case kParamDouble:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            m_doubleValue = RecordAtof(e->text().toStdString());
        break;
    case kParamText:
        if (auto* e = Control<QLineEdit>(dialog, m_id))
            m_textValue = e->text().toStdString();
        break;
    default:
        break;
    }
    const std::string message = CheckMessage(hasSelection);
    if (message.empty())
        return 1;
    if (showErrors)
        ShowInfoMessage(dialog, QString::fromStdString(message));
    return 0;
}
