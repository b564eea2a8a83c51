#pragma once
// Finding a dialog's control by its id (the object name every dialog gives its controls).

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

template <class W>
W* Control(QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}
