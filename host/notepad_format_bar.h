#pragma once
// The notepad's format bar: face and size combos over the first slots of a toolbar, then the
// bold, italic, underline, colour, alignment and bullet buttons. The bar never formats text
// itself: it asks its view for the selection's format and hands formats back (the view is the
// bar's owner, as in a rich-edit frame).

#include <QComboBox>
#include <QString>
#include <QTextCharFormat>
#include <QToolBar>
#include <functional>

// Size texts of the size combo. Twips from a text: -1 for an empty text, -2 for no number,
// 0 for a negative one, else points x 20 truncated.
int SizeTextToTwips(const QString& text);
// "10" for 200 twips, "10.5" for 210; empty for a negative size.
QString TwipsToSizeText(int twips);
// The error text of a typed size, empty when it is acceptable (an empty text is acceptable and
// changes nothing).
QString SizeTextError(const QString& text);

// The face combo: every scalable font face of the system, once each. Each item shows the
// scalable-face mark at its top left and the face name 22 pixels in.
class CFontNameCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMarkWidth = 16, kMarkHeight = 15, kTextIndent = 22, kDropHeight = 200;

    explicit CFontNameCombo(QWidget* parent = nullptr);
    void FillFontList();
    // An item is as high as the combo's font, at least as high as the mark.
    int ItemHeight() const;
    // Selects the face, or shows it as typed text when it is not listed; blank for empty.
    void MatchFont(const QString& face);
};

// The size combo: the standard sizes, shown in points.
class CFontSizeCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CFontSizeCombo(QWidget* parent = nullptr);
    void SetTwipSize(int twips);   // negative: blank
    int LastTwips() const { return m_twipsLast; }
    // The list is for the size shown: a typed text that is no size is told and the size shown
    // before comes back before the list opens.
    void showPopup() override;

private:
    int m_twipsLast = -1;
};

class CNotepadFormatBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kId = 33061;
    // The buttons' command ids.
    static constexpr int kBold = 32803, kItalic = 32804, kUnderline = 32808, kColor = 32806,
                         kColorBG = 33380, kLeft = 32810, kCenter = 32812, kRight = 32814,
                         kBullet = 32778;
    static constexpr int kButtonWidth = 23, kButtonHeight = 22;

    using GetFormat = std::function<QTextCharFormat()>;
    using SetFormat = std::function<void(const QTextCharFormat&)>;
    CNotepadFormatBar(GetFormat get, SetFormat set, QWidget* parent = nullptr);

    CFontNameCombo* FaceCombo() const { return m_face; }
    CFontSizeCombo* SizeCombo() const { return m_size; }
    QAction* Action(int id) const;
    // Shows the selection's face and size unless the user is typing in a combo.
    void SyncToView();
    // What the combos hand to the view when they lose the focus or a list entry is chosen.
    void CommitFace();
    void CommitSize();

signals:
    void commandTriggered(int id);
    void returnToView();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the selection's face and size, whatever has the focus.
    void ShowViewFormat();

    GetFormat m_get;
    SetFormat m_set;
    CFontNameCombo* m_face;
    CFontSizeCombo* m_size;
};
