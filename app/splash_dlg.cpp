#include "app/splash_dlg.h"

#include "app/app_dialogs.h"
#include "util/centre_window.h"
#include "util/brand.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {
// A QPointer, so it reads null by itself once the splash window is destroyed.
QPointer<CSplashDlg> g_splash;
}

CSplashDlg* CSplashDlg::Current() { return g_splash.data(); }

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Not deleted by a close; CloseIfDone hides the window and schedules its deletion instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ApplySplashColors(this);

    QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to a depth of 32 when no primary screen exists; the call also reports whether the
    // brand's built-in picture was used.
    const QPixmap picture = BrandSplashPicture(screen ? screen->depth() : 32, &m_builtInPicture);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_picture = new QLabel(this);
    m_picture->setPixmap(picture);
    m_picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("1286"));
    m_copyright->setText(BrandCopyrightText());
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("1005"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1339"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_picture);
    layout->addWidget(m_copyright);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    adjustSize();
    CentreWindowOnScreen(this);

    g_splash = this;
    SetStatusText(QStringLiteral("Initializing..."));
    show();
    // With no delay the showing time is over at once, so RequestClose closes the window
    // immediately.
    if (g_Brand.SplashDelay > 0)
        m_timer = startTimer(g_Brand.SplashDelay);
    else
        m_showingTimeOver = true;
}

CSplashDlg::~CSplashDlg()
{
    if (g_splash == this)
        g_splash = nullptr;
}

void CSplashDlg::SetStatusText(const QString& text)
{
    m_status->setText(text);
    // Painted at once rather than on the next event pass, since start-up work may keep the event
    // loop busy between status changes.
    m_status->repaint();
}

void CSplashDlg::SetProgressRange(int steps)
{
    // A negative count becomes 0 steps, and every change of range starts the bar again from zero.
    m_progress->setRange(0, qMax(0, steps));
    m_progress->setValue(0);
}

// Clamped at the maximum: with a range of 10, a twelfth step still shows 10.
void CSplashDlg::StepProgress() { m_progress->setValue(qMin(m_progress->value() + 1, m_progress->maximum())); }

void CSplashDlg::RequestClose()
{
    m_closeRequested = true;
    CloseIfDone();
}

void CSplashDlg::EndShowingTime()
{
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    m_showingTimeOver = true;
}

void CSplashDlg::CloseIfDone()
{
    if (!m_closeRequested || !m_showingTimeOver)
        return;
    hide();
    // Cleared now so that Current returns null at once, before deleteLater has run.
    if (g_splash == this)
        g_splash = nullptr;
    // The main window takes the keyboard again.
    if (QWidget* main = parentWidget() ? parentWidget() : QApplication::activeWindow())
        main->activateWindow();
    deleteLater();
}

void CSplashDlg::timerEvent(QTimerEvent* event)
{
    // Other timers of the dialog go to the base class.
    if (event->timerId() != m_timer) {
        QDialog::timerEvent(event);
        return;
    }
    EndShowingTime();
    CloseIfDone();
}

void CSplashDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A click only ends the wait; the window stays open until start-up has called
        // RequestClose.
        EndShowingTime();
        CloseIfDone();
    }
    QDialog::mousePressEvent(event);
}
