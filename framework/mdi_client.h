#pragma once
// CMdiClient: the main frame's MDI area, painting the brand's background picture behind the
// document windows.

#include "util/picture_background.h"

#include <QMdiArea>
#include <memory>

// Window > Tile: the windows laid side by side once. Qt's area keeps tiling them again at every
// later change of its size (the workspace bar shown, the main window resized) until a window is
// moved; those re-tilings would be the program's moves of windows the user placed, so the area
// is left untiled as soon as the windows stand tiled.
void TileSubWindowsOnce(QMdiArea* area);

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
