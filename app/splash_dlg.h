#pragma once
// CSplashDlg: the window shown while the program starts: the brand's picture, the copyright, a
// status line and a progress bar. It stays at least the brand's "SplashDelay" milliseconds; a
// click ends that wait. It closes once start-up has asked it to and the wait is over.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QProgressBar;

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);
    ~CSplashDlg() override;

    // The one splash window while it exists, else null.
    static CSplashDlg* Current();

    void SetStatusText(const QString& text);
    void SetProgressRange(int steps);
    void StepProgress();
    // Start-up is over: closes now when the showing time is over, else once it is.
    void RequestClose();

    bool IsShowingTimeOver() const { return m_showingTimeOver; }
    bool IsCloseRequested() const { return m_closeRequested; }
    bool HasBuiltInPicture() const { return m_builtInPicture; }
    QLabel* StatusLabel() const { return m_status; }
    QLabel* CopyrightLabel() const { return m_copyright; }
    QProgressBar* Progress() const { return m_progress; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void EndShowingTime();
    void CloseIfDone();

    QLabel* m_picture;
    QLabel* m_status;        // 1005
    QLabel* m_copyright;     // 1286
    QProgressBar* m_progress;// 1339
    int m_timer = 0;
    bool m_closeRequested = false;
    bool m_showingTimeOver = false;
    bool m_builtInPicture = false;
};
