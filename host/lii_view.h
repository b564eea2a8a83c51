#pragma once
// CLIIView: one pane of a Level II window, the bid side (0) or the ask side (1) of the book as
// rows of five columns under a header. It paints straight from the document's set under the
// set's read lock into a memory bitmap, colours rows by price level, change and tracker, keeps
// a hit list of the rows it drew for its context menu, expires change highlights on a one-second
// timer and takes a dropped symbol.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class CLIIDoc;
class CLIIFrame;
class QHeaderView;
class QMenu;
class QStandardItemModel;

class CLIIView : public QWidget {
    Q_OBJECT
public:
    enum CommandId : int {
        ID_ADD_TRACKER = 33019, ID_EDIT_TRACKER = 33020, ID_REMOVE_TRACKER = 33021,
        ID_HIDE_MM = 33334, ID_UNHIDE_MM = 33335,
    };
    static constexpr int kHeaderId = 1001;

    struct RowHit {
        std::string id;
        QRect rect;
        bool inUse = false;
    };

    CLIIView(CLIIDoc* doc, QWidget* parent = nullptr);
    ~CLIIView() override;

    CLIIDoc* GetDocument() const { return m_doc; }
    int Side() const { return m_side; }
    void SetSide(int side);
    void UpdateHeaderVisibility();
    QHeaderView* Header() const { return m_header; }
    // The rows drawn in the last paint (for the context menu and tests).
    std::vector<RowHit> DrawnRows() const;

    // Draws the book into the painter over the given rectangle, as a paint does (also used by
    // the benchmark and tests with their own device).
    void DrawBook(QPainter& painter, const QRect& area);
    // Paints the pane into its memory bitmap now (a paint event does the same and copies it).
    void RenderToBuffer();
    const QPixmap& Buffer() const { return m_buffer; }

    // Sets the row and tracker ids as a right-click at pos would, and builds the pane's menu.
    void HitTestRow(const QPoint& pos);
    std::string RowId() const { return m_rowId; }
    std::string TrackerId() const { return m_trackerId; }
    QMenu* BuildMenu(QWidget* parent);
    // Runs one view, document or frame command as the menu would.
    void OnCommand(int id);

    // Expiry and title refresh of timer 1; returns whether a highlight expired.
    bool OnTimerTick();

public slots:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void InitialUpdate();
    void ApplyColumns(const std::vector<int>& widths, const std::vector<int>& order);
    void OnHeaderChanged();
    CLIIFrame* Frame() const;
    bool IsStacked() const;
    bool IsSettled() const;
    int HeaderHeight() const;
    std::string FormatPriceCell(const std::string& text) const;

    QPointer<CLIIDoc> m_doc;
    int m_side = 2;
    QString m_priceHeading;
    QHeaderView* m_header = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    bool m_syncPending = false;
    bool m_applyingSync = false;
    QPixmap m_buffer;
    int m_timerId = 0;
    std::string m_rowId, m_trackerId;
    std::vector<RowHit> m_hits;
};
