#pragma once
// The Customize sheet's tests' frame: a profile without toolbar customisation, the sheet opened
// from the menu and closed with its Close button, drops as the window system delivers them and
// the bars' menu as a right click pops it up.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/toolbar_customize.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "main_frame_test.h"
#include "util/command_ids.h"
#include "util/profile.h"

const QString kSection = QStringLiteral("MainFrame");
constexpr int kFirstUserCommand = 32865;
constexpr int kToolBarControl = 0xE800;

class ToolbarCustomizeTest : public MainFrameTest {
protected:
    // Each test starts from a profile without toolbar customisation.
    void BeforeFrame() override
    {
        WriteProfileYesNo(kSection, QStringLiteral("ViewMarketClock"), 0);
        WriteProfileYesNo(kSection, QStringLiteral("ViewMemoryStats"), 0);
        RemoveProfileEntry(kSection, QStringLiteral("BarState"));
        for (int slot = 0; slot < CToolbarCustomizer::kUserToolbarCount; ++slot) {
            RemoveProfileEntry(kSection, QStringLiteral("UserToolbar%1").arg(slot));
            RemoveProfileEntry(kSection, QStringLiteral("UserToolbar%1Shown").arg(slot));
            RemoveProfileEntry(kSection,
                               QStringLiteral("Toolbar%1Buttons").arg(CToolbarCustomizer::kFirstUserToolbarControl + slot));
        }
        for (int control : {0xE800, 0xE901, 0xE908, 0xE902, 0xE903, 0xE907})
            RemoveProfileEntry(kSection, QStringLiteral("Toolbar%1Buttons").arg(control));
        Stored();
    }
    // What a test stores before the frame reads it.
    virtual void Stored() {}

    void Show()
    {
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    // Closes the frame as the user does (its bars stored) and starts a new one over the profile.
    void Restart()
    {
        frame->close();
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
    }

    // View > Customize... chosen from the menu; the steps run while the sheet is up, then the
    // sheet is closed with its Close button (also when a step failed, so nothing hangs).
    void WithSheet(const std::function<void(CCustomizeSheet*)>& steps)
    {
        bool ran = false;
        QTimer::singleShot(0, frame.get(), [&] {
            auto* sheet = frame->findChild<CCustomizeSheet*>();
            if (sheet && sheet->isVisible()) {
                steps(sheet);
                ran = true;
                sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
            } else {
                ADD_FAILURE() << "no Customize sheet";
            }
        });
        QAction* customize = frame->Command(CMainFrame::ID_CUSTOMIZE);
        ASSERT_NE(customize, nullptr);
        customize->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(frame->findChild<CCustomizeSheet*>(), nullptr);
    }

    // Answers the name prompt the next click opens.
    static void AnswerNamePrompt(const QString& name)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                input->setTextValue(name);
                input->accept();
                poll->deleteLater();
            }
        });
        poll->start(10);
    }

    static QListWidgetItem* ItemWith(QListWidget* list, const QVariant& data, int role = Qt::UserRole)
    {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(role) == data)
                return list->item(row);
        return nullptr;
    }

    // The sheet's Commands page: the command's item in its menu's category, dragged as the list
    // drags it, dropped on the bar at the point.
    static bool DropCommand(CCustomizeSheet* sheet, const QString& category, int command, QToolBar* bar, QPoint at)
    {
        QListWidgetItem* categoryItem = nullptr;
        for (int row = 0; row < sheet->CategoryList()->count(); ++row)
            if (sheet->CategoryList()->item(row)->text() == category)
                categoryItem = sheet->CategoryList()->item(row);
        if (!categoryItem)
            return false;
        sheet->CategoryList()->setCurrentItem(categoryItem);
        QListWidgetItem* item = ItemWith(sheet->CommandList(), command);
        if (!item)
            return false;
        std::unique_ptr<QMimeData> data(sheet->CommandList()->DragData(item));
        return Drop(bar, at, data.get());
    }

    // As the window system delivers a drag over a widget and its drop.
    static bool Drop(QWidget* target, QPoint at, const QMimeData* data)
    {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // The bars' menu as a right click on the bar pops it up: its items' ids, texts and ticks.
    struct MenuItem {
        int id;
        QString text;
        bool checked;
        bool operator==(const MenuItem&) const = default;
    };
    QList<MenuItem> BarsMenuOn(QWidget* bar, int chooseId = 0)
    {
        const QPoint at(bar->width() - 2, bar->height() / 2);
        QContextMenuEvent ask(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &ask);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QList<MenuItem> items;
        if (!shown) {
            ADD_FAILURE() << "no menu";
            return items;
        }
        QAction* chosen = nullptr;
        for (QAction* a : shown->actions()) {
            if (a->isSeparator())
                continue;
            items.append({CommandIdOf(a), a->text(), a->isChecked()});
            if (CommandIdOf(a) == chooseId)
                chosen = a;
        }
        if (chosen) {
            shown->setActiveAction(chosen);
            QTest::keyClick(shown, Qt::Key_Return);
        } else {
            shown->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return items;
    }
    QList<MenuItem> UserItems(const QList<MenuItem>& items)
    {
        QList<MenuItem> user;
        for (const MenuItem& item : items)
            if (item.id >= kFirstUserCommand && item.id < kFirstUserCommand + 10)
                user << item;
        return user;
    }
};
