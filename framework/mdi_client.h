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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CPictureBackground> m_background;
};
