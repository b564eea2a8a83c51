// Every window a template makes, walked widget by widget: each one that takes drops answers a
// symbol or a file dragged in from another window as a copy, whatever keys the drag runs with, so the
// window it came from keeps it. Text editors are left out: text dragged between editors moves,
// as in every editor.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

#include "manual_market_program.h"

#include "chart/chart_template.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_frame.h"
#include "host/host_install.h"
#include "sheets/sheets_install.h"

namespace {

class DropAnswersTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        parts.plugins = {"boxvolume"};
        parts.activeFrame = parts.linkIbmDaily = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
};

bool IsTextEditor(const QWidget* w)
{
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (qobject_cast<const QLineEdit*>(at) || qobject_cast<const QTextEdit*>(at)
            || qobject_cast<const QPlainTextEdit*>(at) || qobject_cast<const QAbstractSpinBox*>(at)
            || qobject_cast<const QComboBox*>(at))
            return true;
    return false;
}

// What the widget answered to each step of a drag that lets its source copy or move.
struct Answer {
    bool taken = false;       // some step accepted
    bool onlyCopies = true;   // every accepted step answered a copy
};

Answer DragInto(QWidget* target, const QMimeData& data, Qt::KeyboardModifiers keys)
{
    Answer answer;
    const QPoint at = target->rect().center();
    const auto note = [&answer](const QDropEvent& e) {
        if (e.isAccepted()) {
            answer.taken = true;
            answer.onlyCopies = answer.onlyCopies && e.dropAction() == Qt::CopyAction;
        }
    };
    const Qt::DropActions either = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, either, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    note(enter);
    if (!enter.isAccepted())
        return answer;
    QDragMoveEvent move(at, either, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    note(move);
    if (!move.isAccepted())
        return answer;
    QDropEvent drop(QPointF(at), either, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    note(drop);
    return answer;
}

} // namespace

TEST_F(DropAnswersTest, EveryWindowTakesADropOnlyAsACopy)
{
    // A dialog a new window asks first is cancelled: the kinds it guards are made another way.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer.start();
    std::map<std::string, int> targets;   // kind: widgets that took the drop
    std::set<std::string> kinds;
    for (const auto& t : GetDocManager()->Templates()) {
        if (!t)
            continue;
        const std::string kind = t->Info().docName;
        if (t->Kind() == DocKind::Display)
            CAppCommands::SetPendingDisplayPlugin(UserPlugin("boxvolume"));
        CBaseDoc* doc = Opened([&] { commands->NewDocument(t->Kind()); });
        if (!doc || doc->Frames().isEmpty())
            continue;
        kinds.insert(kind);
        QList<QWidget*> widgets = doc->Frames().first()->findChildren<QWidget*>();
        widgets.prepend(doc->Frames().first());
        for (QWidget* w : widgets) {
            if (!w->acceptDrops() || !w->isVisible() || IsTextEditor(w))
                continue;
            for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                     Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                QMimeData data;
                data.setText(QStringLiteral("NYSE:KO,NYSE:XOM"));
                data.setUrls({QUrl::fromLocalFile(home.filePath(QStringLiteral("dropped.wkf")))});
                const QPointer<QWidget> alive(w);
                const Answer a = DragInto(w, data, keys);
                EXPECT_TRUE(a.onlyCopies) << kind << ": " << w->metaObject()->className() << " "
                                          << w->objectName().toStdString() << ", keys " << int(keys);
                if (a.taken && keys == Qt::ShiftModifier)
                    ++targets[kind];
                Settle(1);
                if (!alive)
                    break;
            }
        }
        doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    answer.stop();
    // The windows that take a dragged symbol: each was found and walked.
    for (const char* kind : {"Chart", "Quote Sheet", "Leve2I", "Display", "Link", "Link Space"})
        EXPECT_GT(targets[kind], 0) << kind << " took no drop; kinds made: " << kinds.size();
    std::string walked;
    for (const auto& [kind, n] : targets)
        walked += kind + " " + std::to_string(n) + "; ";
    std::string made;
    for (const std::string& kind : kinds)
        made += kind + "; ";
    RecordProperty("walked", walked);
    std::cout << "windows made: " << made << "\ndrop targets: " << walked << std::endl;
}
