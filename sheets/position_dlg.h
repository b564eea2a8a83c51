#pragma once
// CPositionDlg: the program's one Position window, a modeless editor of the position record behind
// a quote-sheet row (shares, basis, exit, stop, commission, dates, long/short). The sheet that is
// active owns it: the owner's row changes fill it, its Apply writes the row back through the
// owning view. Sheets that are not the owner never reach it.

#include <QDialog>
#include <QPointer>
#include <string>

class CGridRow;
class CSgView;
class QAbstractButton;
class QDateTimeEdit;
class QLineEdit;

class CPositionDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_USE_BID_ASK = 1273, IDC_LONG = 1327, IDC_SHORT = 1328, IDC_SHARES = 1330,
        IDC_MULTIPLIER = 1331, IDC_BASIS = 1332, IDC_EXIT_PRICE = 1333, IDC_ENTRY_DATE = 1335,
        IDC_COMMISSION = 1336, IDC_STOP = 1337, IDC_EXIT_DATE = 1338, IDC_APPLY = 1,
        IDC_CLOSE = 1358, IDC_CANCEL = 2,
    };

    explicit CPositionDlg(QWidget* parent);
    ~CPositionDlg() override;

    // Writes every field back into the shown record; false when nothing was written (no owner,
    // no record, or a field the user must correct first).
    bool Apply();
    // Shows a record (empty symbol: the controls are disabled).
    void ShowRecord(const std::string& symbol, const CGridRow& record);
    void EnableControls(bool on);

    // "Cancel": the window goes without storing anything.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAbstractButton* m_useBidAsk = nullptr;
    QAbstractButton* m_long = nullptr;
    QAbstractButton* m_short = nullptr;
    QLineEdit* m_shares = nullptr;
    QLineEdit* m_multiplier = nullptr;
    QLineEdit* m_basis = nullptr;
    QLineEdit* m_exitPrice = nullptr;
    QLineEdit* m_commission = nullptr;
    QLineEdit* m_stop = nullptr;
    QDateTimeEdit* m_entryDate = nullptr;
    QDateTimeEdit* m_exitDate = nullptr;
    bool m_closing = false;
};

// The Position window of the program, made on first use with the parent given (the main frame)
// and shown; later calls bring the same window to the front.
CPositionDlg* OpenPositionWindow(QWidget* parent);
// The window while it exists, else null.
CPositionDlg* PositionWindow();

// Activating a sheet makes it the owner; deactivating clears the owner only when the sheet is
// the owner. Afterwards the controls are enabled unless the window exists without an owner.
void SetPositionWindowOwner(CSgView* view, bool activate);
// A row of the owner became current: the window shows its record (or remembers it until the
// window opens). Ignored for a view that is not the owner, a null record, or the record shown.
void UpdatePositionWindow(CSgView* view, const std::string& symbol, CGridRow* record);
// A closing sheet lets go of the window and of the record it showed from that sheet.
void ReleasePositionWindow(CSgView* view);
CSgView* PositionWindowOwner();

// True while the record is still a row of the view's grid (rows may have been deleted since).
bool IsRowOfView(const CSgView* view, const CGridRow* record);
// A price, fraction or grouped number typed by the user ("12 3/8", "1,250.5").
double ParseEnteredPrice(const QString& text);
