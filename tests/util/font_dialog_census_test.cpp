// Every font dialog of the program over a stored font description opens on the font as the screen
// shows it. A stored face is often one this machine only substitutes ("Courier" shows as Nimbus
// Mono PS): an OK without a choice must keep that face, a changed size or style keeps it too, and
// a real choice of another face stores the chosen one. Each dialog is driven through its own
// button and the real font dialog.

#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/app_property_sheet.h"
#include "app/market_clock.h"
#include "chart/chart_property_sheet.h"
#include "chart/chart_side_dlgs.h"
#include "formula_ui/formula_panel.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_prefs_dlg.h"
#include "util/log_font.h"
#include "util/profile_widgets.h"

namespace {

// What the user does in the font dialog before OK.
using Choice = std::function<void(QFontDialog*)>;

struct Outcome {
    bool seen = false;
    QFont opened;     // the dialog's font as it opened
    LogFont stored;   // the description after OK
    QFont shown;      // the font the caller shows afterwards
};

// Runs press (a click that opens a font dialog), does choice in the dialog and accepts it.
void AcceptFontDialog(const std::function<void()>& press, const Choice& choice, Outcome& out)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* fonts = qobject_cast<QFontDialog*>(top); fonts && fonts->isVisible() && !out.seen) {
                out.seen = true;
                out.opened = fonts->currentFont();
                if (choice)
                    choice(fonts);
                fonts->accept();
            }
    });
    poll.start(10);
    press();
    poll.stop();
}

QPushButton* Button(QWidget* dialog, int id) { return dialog->findChild<QPushButton*>(QString::number(id)); }
QFont LabelFont(QWidget* dialog, int id) { return dialog->findChild<QLabel*>(QString::number(id))->font(); }

using Caller = std::function<Outcome(const LogFont&, const Choice&)>;

const std::vector<std::pair<const char*, Caller>>& Callers()
{
    static const std::vector<std::pair<const char*, Caller>> callers = {
        {"formula panel",
         [](const LogFont& font, const Choice& choice) {
             SaveFormulaFont(font);
             CFormulaPanel panel;
             panel.Init(QString(), QStringLiteral("Close"));
             Outcome out;
             AcceptFontDialog([&] { Button(&panel, 1047)->click(); }, choice, out);
             LoadFormulaFont(out.stored);
             out.shown = panel.FormulaEdit()->font();
             return out;
         }},
        {"market clock properties",
         [](const LogFont& font, const Choice& choice) {
             CMarketClockPropertiesDlg dlg;
             dlg.m_font = font;
             Outcome out;
             AcceptFontDialog([&] { Button(&dlg, CMarketClockPropertiesDlg::IDC_FONT)->click(); }, choice, out);
             out.stored = dlg.m_font;
             out.shown = LabelFont(&dlg, CMarketClockPropertiesDlg::IDC_SAMPLE);
             return out;
         }},
        {"program properties",
         [](const LogFont& font, const Choice& choice) {
             CAppPropertyPage1 page;
             page.m_font = font;
             Outcome out;
             AcceptFontDialog([&] { page.ChooseFont(); }, choice, out);
             out.stored = page.m_font;
             out.shown = page.m_sample->font();
             return out;
         }},
        {"cursor window properties",
         [](const LogFont& font, const Choice& choice) {
             CCursorWindowPropsDlg dlg(font, 0, 0xFFFFFF, {});
             Outcome out;
             AcceptFontDialog([&] { Button(&dlg, 1047)->click(); }, choice, out);
             out.stored = dlg.m_font;
             out.shown = LabelFont(&dlg, 1048);
             return out;
         }},
        {"chart properties",
         [](const LogFont& font, const Choice& choice) {
             Outcome out;
             out.stored = font;
             AcceptFontDialog([&] { CChartPropertySheet::ChooseFont()(nullptr, &out.stored); }, choice, out);
             out.shown = FontFromLogFont(out.stored);
             return out;
         }},
        {"quote sheet preferences",
         [](const LogFont& font, const Choice& choice) {
             CSgDoc doc;
             CQuoteSheetPrefsDlg dlg(nullptr, doc, *doc.MainGrid());
             dlg.SetChosenFont(font);
             Outcome out;
             AcceptFontDialog([&] { Button(&dlg, 1047)->click(); }, choice, out);
             out.stored = dlg.ChosenFont();
             out.shown = dlg.SampleFont();
             return out;
         }},
    };
    return callers;
}

LogFont Courier()
{
    LogFont font;
    DefaultFormulaFont(font);   // -11, 400, "Courier"
    return font;
}

// The fields of a description a font dialog can change (the profile keeps no precisions).
std::string Described(const LogFont& f)
{
    return f.faceName() + " " + std::to_string(f.lfHeight) + " " + std::to_string(f.lfWeight) + " " +
           std::to_string(f.lfItalic) + std::to_string(f.lfUnderline) + std::to_string(f.lfStrikeOut) + " pitch " +
           std::to_string(f.lfPitchAndFamily);
}

QString ShownFamily(const QFont& font) { return QFontInfo(font).family(); }

class FontDialogCensus : public ::testing::TestWithParam<std::size_t> {
protected:
    const char* Name() const { return Callers()[GetParam()].first; }
    Outcome Run(const LogFont& font, const Choice& choice) const { return Callers()[GetParam()].second(font, choice); }
};

// The dialog opens on the substitute the screen shows; OK leaves the description as it was.
TEST_P(FontDialogCensus, OkWithoutAChoiceKeepsTheStoredFont)
{
    const LogFont courier = Courier();
    const QString substitute = ShownFamily(FontFromLogFont(courier));
    ASSERT_NE(substitute.compare(QStringLiteral("Courier"), Qt::CaseInsensitive), 0)
        << "the test needs a face this machine only substitutes";
    const Outcome out = Run(courier, {});
    ASSERT_TRUE(out.seen) << Name();
    EXPECT_EQ(out.opened.family(), substitute) << Name() << ": the dialog did not open on the font shown";
    EXPECT_EQ(Described(out.stored), Described(courier)) << Name();
    EXPECT_EQ(ShownFamily(out.shown), substitute) << Name();
}

// Another size alone keeps the stored face; the size is the one chosen.
TEST_P(FontDialogCensus, AnotherSizeKeepsTheStoredFace)
{
    const LogFont courier = Courier();
    const Outcome out = Run(courier, [](QFontDialog* fonts) {
        QFont bigger = fonts->currentFont();
        bigger.setPointSize(bigger.pointSize() + 10);
        fonts->setCurrentFont(bigger);
    });
    ASSERT_TRUE(out.seen) << Name();
    EXPECT_EQ(out.stored.faceName(), "Courier") << Name();
    EXPECT_LT(out.stored.lfHeight, courier.lfHeight - 8) << Name() << ": the chosen size was not stored";
    EXPECT_EQ(ShownFamily(out.shown), ShownFamily(FontFromLogFont(courier))) << Name();
}

// A real choice of another face stores that face.
TEST_P(FontDialogCensus, AnotherFaceIsStored)
{
    const Outcome out = Run(Courier(), [](QFontDialog* fonts) {
        QFont other(QStringLiteral("DejaVu Sans"));
        other.setPointSize(12);
        fonts->setCurrentFont(other);
    });
    ASSERT_TRUE(out.seen) << Name();
    EXPECT_EQ(out.stored.faceName(), "DejaVu Sans") << Name();
    EXPECT_EQ(ShownFamily(out.shown), QStringLiteral("DejaVu Sans")) << Name();
}

INSTANTIATE_TEST_SUITE_P(Callers, FontDialogCensus, ::testing::Range(std::size_t(0), Callers().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = Callers()[info.param].first;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

} // namespace
