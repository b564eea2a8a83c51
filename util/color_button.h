#pragma once
// CColorButton: the colour picker button of dialogs. Its pop-up offers the application palette
// in ten columns, the user's own colours under "Custom Colors", and "More Colors..." (the
// standard colour dialog).

#include <QToolButton>
#include <cstdint>
#include <vector>

class QMenu;

class CColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    void SetPalette(const std::vector<uint32_t>& palette, int columns);
    void SetCustomColors(const std::vector<uint32_t>& colors, const QString& caption);
    void SetColor(uint32_t colorRef);
    uint32_t Color() const { return m_color; }
    // Holds no colour until the user picks one (or SetColor gives one): the button shows "none",
    // and any colour picked, black too, is a change.
    void SetNoColor();
    bool HasColor() const { return m_hasColor; }

signals:
    void colorChanged(uint32_t colorRef);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RebuildMenu();
    void Choose(uint32_t colorRef);

    QMenu* m_menu;
    std::vector<uint32_t> m_palette;
    std::vector<uint32_t> m_custom;
    QString m_customCaption;
    int m_columns = 10;
    uint32_t m_color = 0;
    bool m_hasColor = true;
};

// Sets up a colour button: 10 columns of PaletteColors, the user colours (section "UserPalette",
// read once per run) not in the palette under "Custom Colors", and the initial colour (-1:
// black).
void InitColorButton(CColorButton* button, int64_t initialColor);
