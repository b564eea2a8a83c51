// Study parameters and price fields: names, file texts, dialog exchange and its messages.

#include "studies/study_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "util/color_button.h"
#include "util/message_boxes.h"

namespace {

TEST(PriceFieldTest, NamesAndCodes)
{
    const struct { int code; const char* name; } rows[] = {
        {1, "Open"}, {2, "Close"}, {3, "High"}, {4, "Low"}, {5, "AvgHL"}, {6, "AvgHLC"}, {7, "AvgOHLC"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PriceFieldName(r.code), r.name);
        EXPECT_EQ(PriceFieldFromName(r.name), r.code) << r.name;
    }
    // Unknown codes and names fall back to Close; names are case-sensitive.
    const struct { const char* name; int code; } fallbacks[] = {
        {"high", 2}, {"OPEN", 2}, {"", 2}, {"Open ", 2}, {"AvgHLCX", 2},
    };
    for (const auto& f : fallbacks) {
        EXPECT_EQ(PriceFieldFromName(f.name), f.code) << f.name;
    }
    for (int code : {0, 8, -1, 100}) {
        EXPECT_EQ(PriceFieldName(code), "Close") << code;
    }
}

TEST(PriceFieldTest, ComboOrderAndNullCombo)
{
    FillPriceFieldCombo(nullptr);   // nothing happens
    QComboBox combo;
    FillPriceFieldCombo(&combo);
    const char* order[] = {"Open", "High", "Low", "Close", "AvgHL", "AvgHLC", "AvgOHLC"};
    ASSERT_EQ(combo.count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(combo.itemText(i).toStdString(), order[i]);
        EXPECT_EQ(combo.itemData(i).toInt(), PriceFieldFromName(order[i]));
    }
}

TEST(StudyParamTest, ValueTextByKind)
{
    const struct {
        int kind;
        const char* in;       // SetValueText
        const char* out;      // GetValueText afterwards
    } rows[] = {
        {0, "14", "14"},
        {0, "12abc", "12"},          // atoi: leading digits
        {1, "-3", "-3"},
        {1, "x", "0"},               // no digits: 0
        {2, "4", "4"},
        {3, "-16777216", "-16777216"},   // colours as signed decimals
        {4, "8", "8"},
        {5, "1", "1"},
        {6, "2.5", "2.5000"},
        {6, "abc", "0.0000"},
        {6, "nan", "0.0000"},        // a damaged chart file: no figure, as no number
        {6, "inf", "0.0000"},
        {10, "-1e999", "0.0000"},
        {7, "7", "7"},
        {8, "8", "8"},
        {9, "some text, with comma", "some text, with comma"},
        {10, "-1.23456", "-1.2346"},
        {11, "5", ""},
        {12, "5", ""}, {13, "5", ""}, {14, "5", ""}, {15, "5", ""},
    };
    for (const auto& r : rows) {
        CStudyParam p(1000, r.kind, 0, "P");
        p.SetValueText(r.in);
        EXPECT_EQ(p.GetValueText(), r.out) << "kind " << r.kind << " in " << r.in;
        EXPECT_EQ(p.IsSpinControl(), r.kind >= 12 && r.kind <= 15);
    }
}

TEST(StudyParamTest, DialogChecksAndMessages)
{
    MessageBoxRecorder boxes;
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("1300");
    auto* percent = new QLineEdit(&dialog);
    percent->setObjectName("1301");
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName("1302");
    auto* check = new QCheckBox(&dialog);
    check->setObjectName("1303");

    CStudyParam period(1300, kParamPositiveInt, 14, "Length");
    period.ToDialog(&dialog);
    EXPECT_EQ(edit->text(), "14");
    edit->setText("0");
    EXPECT_EQ(period.FromDialog(&dialog, 1), 0);
    EXPECT_EQ(period.IntValue(), 0);   // stored even though it fails
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Provide a value of 1 or greater for Length");
    edit->setText("1");
    EXPECT_EQ(period.FromDialog(&dialog, 1), 1);

    CStudyParam pct(1301, kParamPercent, 0, "Percent");
    const struct { const char* text; int ok; } pcts[] = {{"0", 1}, {"100", 1}, {"100.5", 0}, {"-0.01", 0}, {"55.25", 1}};
    for (const auto& c : pcts) {
        percent->setText(c.text);
        EXPECT_EQ(pct.FromDialog(&dialog, 0), c.ok) << c.text;
    }
    pct.SetDoubleValue(12.345);
    pct.ToDialog(&dialog);
    EXPECT_EQ(percent->text(), "12.35");   // shown with two decimals
    percent->setText("101");
    pct.FromDialog(&dialog, 1);
    EXPECT_EQ(boxes.boxes.back().text, "Provide a value between 0 and 100 for Percent");

    CStudyParam field(1302, kParamPriceField, kPriceHigh, "Field");
    field.ToDialog(&dialog);
    EXPECT_EQ(combo->currentText(), "High");
    combo->setCurrentIndex(-1);
    EXPECT_EQ(field.FromDialog(&dialog, 1), 0);
    EXPECT_EQ(boxes.boxes.back().text, "You must select something from the Field list.");
    combo->setCurrentIndex(combo->findText("AvgHLC"));
    EXPECT_EQ(field.FromDialog(&dialog, 1), 1);
    EXPECT_EQ(field.IntValue(), kPriceAvgHLC);

    // Widths 1 to 8; a value that is no item leaves nothing selected, which the check refuses.
    auto* widths = new QComboBox(&dialog);
    widths->setObjectName("1304");
    CStudyParam width(1304, kParamLineWidth, 3, "Width");
    width.ToDialog(&dialog);
    EXPECT_EQ(widths->count(), 8);
    EXPECT_EQ(widths->currentData().toInt(), 3);
    width.SetIntValue(12);
    width.ToDialog(&dialog);
    EXPECT_EQ(widths->currentIndex(), -1);
    EXPECT_EQ(width.FromDialog(&dialog, 1), 0);
    EXPECT_EQ(boxes.boxes.back().text, "You must select something from the Width list.");

    auto* colour = new CColorButton(&dialog);
    colour->setObjectName("1305");
    CStudyParam paint(1305, kParamColor, 0x00123456, "Color");
    paint.ToDialog(&dialog);
    EXPECT_EQ(colour->Color(), 0x00123456u);
    colour->SetColor(0x00FF0000);
    paint.FromDialog(&dialog, 1);
    EXPECT_EQ(paint.GetValueText(), "16711680");

    CStudyParam flag(1303, kParamCheck, 1, "AxisRight");
    flag.ToDialog(&dialog);
    EXPECT_TRUE(check->isChecked());
    check->setChecked(false);
    flag.FromDialog(&dialog, 0);
    EXPECT_EQ(flag.IntValue(), 0);

    // A parameter whose control the dialog lacks keeps its value.
    CStudyParam missing(1999, kParamInt, 7, "Missing");
    missing.ToDialog(&dialog);
    EXPECT_EQ(missing.FromDialog(&dialog, 1), 1);
    EXPECT_EQ(missing.IntValue(), 7);
    EXPECT_EQ(boxes.boxes.size(), 4u);
}

} // namespace
