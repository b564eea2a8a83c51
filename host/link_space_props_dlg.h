#pragma once
// "LinkSpace Properties": puts a link space's tabs in a new order.

#include <QDialog>

class CTabStrip;
class QListWidget;

class CLinkSpacePropsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLinkSpacePropsDlg(CTabStrip* strip, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }
    void MoveUp();
    void MoveDown();
    void accept() override;   // rewrites the strip's tabs in list order

private:
    void Move(int delta);
    CTabStrip* m_strip;
    QListWidget* m_list;
};
