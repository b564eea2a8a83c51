#include "util/message_boxes.h"

#include "util/debug_log.h"
#include "util/string_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QListWidget>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <utility>

namespace {
QString g_caption = QStringLiteral("TolvaneQuote");
MessageBoxHandler g_handler;
std::function<void()> g_invalidateHandler;
} // namespace

void SetAppCaption(const QString& caption) { g_caption = caption; }
QString AppCaption() { return g_caption; }

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons)
{
    const MessageBoxRequest request{parent, g_caption, text, icon, buttons};
    if (g_handler)
        return g_handler(request);
    QMessageBox box(icon, request.caption, text, buttons, parent);
    FitMessageBoxToTitle(box);
    return QMessageBox::StandardButton(box.exec());
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        if (answers.empty())
            return defaultAnswer;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

void ShowInfoMessage(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, text, QMessageBox::Information, QMessageBox::Ok);
}

void MessageBoxFromId(QWidget* parent, int stringId)
{
    ShowInfoMessage(parent, LoadResString(stringId));
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    return ShowMessageBox(parent, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool AskYesNoFromId(QWidget* parent, int stringId)
{
    return AskYesNo(parent, LoadResString(stringId));
}

namespace {
// A quit taken by the application and not yet told by a pump. Qt ends its loop only when control
// returns to it, so a pump inside a handler would otherwise go on as if nothing had been asked.
bool g_quitToTell = false;

// Sees the application's quit event through to its end, so that a quit a window refused (its
// close was cancelled) is not taken for one.
class CQuitWatch final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_delivering)
            return false;
        m_delivering = true;
        event->accept();
        watched->event(event);
        m_delivering = false;
        if (event->isAccepted())
            g_quitToTell = true;
        return true;
    }

private:
    bool m_delivering = false;
};
} // namespace

void WatchQuitRequests()
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("QuitWatch");
    if (app && !app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* watch = new CQuitWatch(app);
        watch->setObjectName(name);
        app->installEventFilter(watch);
    }
}

int PumpWaitingMessages()
{
    WatchQuitRequests();
    if (QCoreApplication::closingDown())
        return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (std::exchange(g_quitToTell, false))
        return 0;
    return QCoreApplication::closingDown() ? 0 : 1;
}

namespace {
// Rows the Debug Window keeps; the oldest go first. A trace line is at most 527 characters, so
// this bounds the list near 5 MB however long the program runs, while it still holds a whole
// start-up and hours of ordinary tracing (a start-up writes well under a hundred lines).
constexpr int kDebugWindowRows = 5000;
} // namespace

int DebugWindowRowLimit() { return kDebugWindowRows; }

void SetDebugLogWindow(QListWidget* list)
{
    if (!list) {
        SetDebugLogSink({});
        return;
    }
    QPointer<QListWidget> target(list);
    SetDebugLogSink([target](const std::string& text) {
        // Queued, so a worker thread that logs never waits on the window's thread.
        QMetaObject::invokeMethod(qApp, [target, line = QString::fromLocal8Bit(text.c_str())] {
            if (!target)
                return;
            // Callers end their texts with a line end, and a text may hold several lines: each
            // line is one row, newest first, with no line end of its own.
            QStringList lines = line.split(QLatin1Char('\n'));
            if (lines.size() > 1 && lines.last().isEmpty())
                lines.removeLast();
            for (QString& row : lines) {
                if (row.endsWith(QLatin1Char('\r')))
                    row.chop(1);
                auto* item = new QListWidgetItem(row);
                item->setData(Qt::UserRole, 0);
                target->insertItem(0, item);
            }
            while (target->count() > kDebugWindowRows)
                delete target->takeItem(target->count() - 1);
        }, QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
}

void SetTopMost(QWidget* window, bool topMost)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
        return;
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);   // re-creates the window: hides it
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

int WindowWidthForTitle(const QWidget* window, const QString& title)
{
    QFont font = window ? window->font() : QApplication::font();
    font.setBold(true);
    const QFontMetrics fm(font);
    // The window manager's caption font is often larger than ours: a quarter more for the
    // text, and the icon, three buttons and the frame's edges, each about a line high.
    return fm.horizontalAdvance(title) * 5 / 4 + 6 * fm.height();
}

void FitMessageBoxToTitle(QMessageBox& box)
{
    // A message box sizes itself from its text and buttons when it is shown: a spacer as wide as
    // the title, across its whole grid, keeps it from coming out narrower.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = WindowWidthForTitle(&box, box.windowTitle());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QString BrowseForFolder(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

void SetInvalidateAllViewsHandler(std::function<void()> handler)
{
    g_invalidateHandler = std::move(handler);
}

void InvalidateAllViews()
{
    if (g_invalidateHandler) {
        g_invalidateHandler();
        return;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>())
            w->update();
}

namespace {

// The close prompt. Without Cancel it must be answered Yes or No: Escape and the window's close
// box, which would end it as Cancel (or as No, by the box's guess at an escape button), do nothing.
class ConfirmPromptBox final : public QMessageBox {
public:
    ConfirmPromptBox(const QString& text, bool noCancel, QWidget* parent)
        : QMessageBox(QMessageBox::Question, QString::fromLatin1(kConfirmPromptCaption), text,
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent),
          m_mustAnswer(noCancel)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_mustAnswer && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (m_mustAnswer && !clickedButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    const bool m_mustAnswer;
};

} // namespace

QMessageBox::StandardButton AskYesNoCancelDontAsk(QWidget* parent, const QString& text, bool* dontAskAgain, bool noCancel)
{
    ConfirmPromptBox box(text, noCancel, parent);
    // Each answer has its underlined letter, Cancel's too (the standard button has none).
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancel"));
    box.button(QMessageBox::Cancel)->setEnabled(!noCancel);
    if (auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        message->setObjectName(QStringLiteral("1603"));
    auto* dontAsk = new QCheckBox(QStringLiteral("Don't ask me again."));
    dontAsk->setObjectName(QStringLiteral("1604"));
    dontAsk->setChecked(*dontAskAgain);
    box.setCheckBox(dontAsk);
    FitMessageBoxToTitle(box);
    const int answer = box.exec();
    *dontAskAgain = dontAsk->isChecked();
    return answer == QMessageBox::Yes ? QMessageBox::Yes
         : answer == QMessageBox::No  ? QMessageBox::No
                                      : QMessageBox::Cancel;
}
