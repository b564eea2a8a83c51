#pragma once
// One editable setting of a study (a period, a price field, a colour, a line width, a check box,
// a percentage, a text) with its text form in the chart file's <StudyFields> block and its
// exchange with the study's parameter dialog, and the names of the seven price fields.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QWidget;

// Price fields that studies and drawing tools compute on.
enum PriceField : int {
    kPriceOpen = 1, kPriceClose = 2, kPriceHigh = 3, kPriceLow = 4,
    kPriceAvgHL = 5, kPriceAvgHLC = 6, kPriceAvgOHLC = 7,
};

// The name of a code ("Open" ... "AvgOHLC"); any other code gives "Close".
std::string PriceFieldName(int code);
// Exact, case-sensitive; any other text gives 2 (Close).
int PriceFieldFromName(std::string_view name);
// Adds the names in the order Open, High, Low, Close, AvgHL, AvgHLC, AvgOHLC with their codes as
// item data; nothing for a null combo.
void FillPriceFieldCombo(QComboBox* combo);

// Kinds of a parameter: the value it holds, the control that edits it, its file text.
enum StudyParamKind : int {
    kParamPositiveInt = 0,   // edit box, below 1 is an error
    kParamInt = 1,
    kParamPriceField = 2,    // combo of price fields
    kParamColor = 3,         // colour button
    kParamLineWidth = 4,     // combo of widths 1 to 8
    kParamCheck = 5,
    kParamPercent = 6,       // double, 0 to 100
    kParamInt7 = 7,
    kParamInt8 = 8,
    kParamText = 9,
    kParamDouble = 10,
    kParamNone = 11,
    kParamSpin1000 = 12,     // spin controls hold no value and are never written
    kParamSpin1000b = 13,
    kParamSpin100 = 14,
    kParamSpinSigned = 15,
};

class CStudyParam {
public:
    CStudyParam(int id, int kind, int defaultValue, std::string name);

    int Id() const { return m_id; }
    int Kind() const { return m_kind; }
    const std::string& Name() const { return m_name; }

    int IntValue() const { return m_intValue; }
    void SetIntValue(int v) { m_intValue = v; }
    double DoubleValue() const { return m_doubleValue; }
    void SetDoubleValue(double v) { m_doubleValue = v; }
    const std::string& TextValue() const { return m_textValue; }
    void SetTextValue(std::string v) { m_textValue = std::move(v); }

    bool IsSpinControl() const { return m_kind >= 12 && m_kind <= 15; }
    // Where a spin control's arrows step (low, high); other kinds give (0, 0).
    std::pair<int, int> SpinRange() const;
    // An integer value typed into an edit box (kinds 0, 1, 7, 8): the boxes a spin control can
    // give arrows to.
    bool IsIntegerBox() const;
    // An edit box an up-down control may give its arrows to: an integer box, or a 0-100 decimal
    // box (the bands of RSI), whose arrows step whole numbers.
    bool TakesSpinArrows() const;
    // The <StudyFields> text by kind; kinds above 10 give an empty text.
    std::string GetValueText() const;
    // Integer kinds read as atoi does, double kinds as atof, the text kind takes the text;
    // other kinds ignore it.
    void SetValueText(std::string_view text);

    // Shows the value in the dialog's control whose object name is the parameter's id; a missing
    // control is skipped.
    void ToDialog(QWidget* dialog) const;
    // Reads the control into the value (stored even when it fails the check: the dialog reads
    // into copies, so a study never keeps a refused value); 0 when the value is not acceptable,
    // after an information box when showErrors is set.
    int FromDialog(QWidget* dialog, int showErrors);
    // The message FromDialog shows for an unacceptable value, empty when it is acceptable.
    std::string CheckMessage(bool hasSelection = true) const;

private:
    double m_doubleValue = 0.0;
    int m_intValue = 0;
    std::string m_textValue;
    std::string m_name;
    int m_id = 0;
    int m_kind = 0;
};

// The spin control whose arrows the box `box` carries in its dialog, or null: the n-th spin
// control of the list gives its arrows to the n-th box that takes them (TakesSpinArrows), as each
// kind's dialog pairs them (RSI's two 0-100 ones go to its two band boxes). A spin control with no
// box left over has no control of its own.
const CStudyParam* SpinOfBox(const std::vector<std::unique_ptr<CStudyParam>>& params, const CStudyParam& box);
