#pragma once
// Reaching a dialog's controls by their ids, and a fresh formula library for each test.

#include "util/message_boxes.h"
#include "formula/alert_profile_list.h"
#include "formula/color_study_lib.h"
#include "formula/formula_lib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

template <class T = QWidget>
T* Ctl(QWidget* dialog, int id)
{
    T* control = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

inline void Click(QWidget* dialog, int id) { Ctl<QAbstractButton>(dialog, id)->click(); }

inline int RowOf(const QComboBox* combo, const QString& text)
{
    return combo->findText(text, Qt::MatchFixedString);   // any case
}

// Answers the modal dialog that opens next: edits it, then OK or Cancel.
inline void AnswerNextDialog(const std::function<void(QDialog*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Texts of the recorded boxes.
inline QStringList BoxTexts(const MessageBoxRecorder& boxes)
{
    QStringList texts;
    for (const MessageBoxRequest& box : boxes.boxes)
        texts << box.text;
    return texts;
}

class FormulaDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFormulaLib::Instance().Clear();
        CColorStudyLib::Instance().Entries().clear();
        CAlertProfileList::Instance().Clear();
    }
    MessageBoxRecorder boxes;
};
