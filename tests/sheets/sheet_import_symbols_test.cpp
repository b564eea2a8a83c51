// The symbol a row gets from each import, as the user sees it once the market answered: the
// symbol as the feed qualifies it, whichever route brought the row in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "dialog_controls.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "util/message_boxes.h"

namespace {

// A formula file of one formula column ("Last") and the given symbols.
QByteArray FormulaFile(const std::vector<std::string>& symbols)
{
    QByteArray f = "[QFormula]\r\nVersion=1.01\r\nA=1\r\nB=2\r\nFormulas=1\r\n";
    f += "Symbols=" + QByteArray::number(qsizetype(symbols.size())) + "\r\nE=5\r\nColumns=1\r\n";
    f += QByteArray("\x01\x00\x00\x00", 4) + QByteArray("\x00\x00\x00\x00", 4);
    f += "Name=Price\r\nLen=4\r\nLast";
    for (const std::string& s : symbols)
        f += "S=" + QByteArray::fromStdString(s) + "\r\n";
    return f;
}

} // namespace

TEST(SheetImportSymbols, EveryImportRouteShowsItsSymbolsAsTheFeedQualifiesThem)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(20));
    const std::vector<std::string> t = market.Tickers(2);
    ASSERT_EQ(t.size(), 2u);
    const QByteArray a = QByteArray::fromStdString(t[0]), b = QByteArray::fromStdString(t[1]);
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    boxes.defaultAnswer = QMessageBox::Yes;   // the imports that ask before they replace
    QString chosen;
    GetSheetIoHooks().chooseFile = [&chosen](QWidget*, const SheetFileRequest&) { return chosen; };
    SetImportReplaces(false);
    const auto write = [&](const char* name, const QByteArray& content) {
        chosen = dir.filePath(QString::fromLatin1(name));
        QFile f(chosen);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const struct {
        const char* name;
        std::function<void(CSgView&)> run;
    } routes[] = {
        {"text file", [&](CSgView& v) { write("a.txt", a + "\n" + b + "\n"); v.OnCmdMsg(33363, nullptr); }},
        {"symbol list", [&](CSgView& v) { write("a.sym", "=" + a + "\n=" + b + ",note\n"); v.OnCmdMsg(32995, nullptr); }},
        {"formula file", [&](CSgView& v) { write("a.qf", FormulaFile(t)); v.OnCmdMsg(32994, nullptr); }},
        {"alert file", [&](CSgView& v) { write("a.AIF", a + ",Last > 1\n" + b + "\n"); v.OnCmdMsg(33030, nullptr); }},
        {"custom data", [&](CSgView& v) { write("a.csv", "Symbol,Note\n" + a + ",x\n" + b + ",y\n"); v.OnCmdMsg(33576, nullptr); }},
        {"quick import", [&](CSgView& v) {
             GetSheetIoHooks().runDialog = [&](QDialog& dialog) {
                 Control<QPlainTextEdit>(dialog, CQuickSymbolImportDlg::IDC_SYMBOLS)->setPlainText(QString::fromLatin1(a + " " + b));
                 Control<QRadioButton>(dialog, CQuickSymbolImportDlg::IDC_INSERT)->setChecked(true);
                 dialog.accept();
                 return dialog.result();
             };
             v.OnCmdMsg(32969, nullptr);
             GetSheetIoHooks().runDialog = nullptr;
         }},
        {"paste", [&](CSgView& v) {
             QApplication::clipboard()->setText(QString::fromLatin1(a + "\n" + b));
             v.OnCmdMsg(CSgView::ID_EDIT_PASTE, nullptr);
         }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        CSgDoc doc(SheetKind::Quote);
        CSgView view(&doc);
        view.resize(700, 300);
        view.show();
        CGridCtrl& g = *view.Grid();
        route.run(view);
        std::int64_t now = 1000;
        for (int round = 0; round < 2; ++round) {
            market.Settle();
            market.client.Step(20000);
            g.RefreshPass(now += 1000, {g.GetFixedRowCount(), 0, g.GetRowCount() - 1, g.GetColumnCount() - 1});
            QApplication::processEvents();
        }
        const int symbolColumn = g.FindSymbolColumn();
        ASSERT_GE(symbolColumn, 0);
        std::vector<std::string> shown, standsFor;
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            if (!g.GetRowSymbol(r).empty()) {
                shown.push_back(g.GetCellLook(r, symbolColumn).text);
                standsFor.push_back(g.GetRowSymbol(r));
            }
        ASSERT_EQ(shown.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const std::string& s = shown[i];
            EXPECT_TRUE(s.size() > t[i].size() && s.compare(s.size() - t[i].size(), std::string::npos, t[i]) == 0 &&
                        s[s.size() - t[i].size() - 1] == ':')
                << "shown: " << s;
            EXPECT_EQ(standsFor[i], s);
        }
    }
    GetSheetIoHooks() = {};
}
