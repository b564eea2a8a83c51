#pragma once
// CMdiClient: the main frame's MDI area, painting the brand's background picture behind the
// document windows.

#include "util/picture_background.h"

#include <QMdiArea>
#include <memory>

class CMdiClient : public QMdiArea {
    Q_OBJECT
public:
    explicit CMdiClient(QWidget* parent = nullptr);
    // Picks the picture again (after the feed changed).
    void ReloadBackground();
    // A column down the right-hand side that the document windows keep out of (the tool
    // windows stand there): tiling, cascading, new and maximised windows use the rest.
    void SetReservedColumn(int width);
    int ReservedColumn() const { return viewportMargins().right(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CPictureBackground> m_background;
};
