#include "host/link_props_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "host/link_doc.h"

QPixmap LinkTilePicture(int index)
{
    static const QStyle::StandardPixmap kIcons[14] = {
        QStyle::SP_ArrowLeft, QStyle::SP_ArrowRight, QStyle::SP_ArrowUp, QStyle::SP_ArrowDown,
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSkipForward, QStyle::SP_MediaSeekBackward,
        QStyle::SP_MediaSeekForward, QStyle::SP_DirHomeIcon, QStyle::SP_FileIcon, QStyle::SP_DirIcon,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion, QStyle::SP_DialogHelpButton,
    };
    if (index < 0 || index >= 14) {
        QPixmap none(32, 32);
        none.fill(Qt::transparent);
        return none;
    }
    return StandardIcon(kIcons[index]).pixmap(32, 32);
}

namespace {

// The chosen picture, centred in a frame; only the frame while no picture is chosen.
class LinkPicturePreview : public QWidget {
public:
    LinkPicturePreview(const QListWidget* pictures, QWidget* parent) : QWidget(parent), m_pictures(pictures)
    {
        setObjectName(QStringLiteral("1372"));
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QListWidgetItem* item = m_pictures->currentItem();
        if (!item || !item->isSelected())
            return;
        const QPoint centre = rect().center();
        p.drawPixmap(centre.x() - 16, centre.y() - 16, LinkTilePicture(item->data(Qt::UserRole).toInt()));
    }

private:
    const QListWidget* m_pictures;
};

} // namespace

CLinkPropsDlg::CLinkPropsDlg(int kind, QWidget* parent)
    : QDialog(parent), m_author(new QCheckBox(QStringLiteral("Author Mode"), this)),
      m_titleEdit(new QLineEdit(this)), m_textEdit(new QLineEdit(this)), m_pathEdit(new QLineEdit(this)),
      m_pictures(new QListWidget(this)), m_sample(new QLabel(QStringLiteral("Sample Text"), this))
{
    setWindowTitle(CLinkDoc::KindCaption(kind));
    auto* form = new QFormLayout(this);
    form->addRow(m_author);
    form->addRow(QStringLiteral("Title Text:"), m_titleEdit);
    form->addRow(QStringLiteral("Link Text:"), m_textEdit);
    form->addRow(QStringLiteral("Link Path:"), m_pathEdit);
    m_pictures->setViewMode(QListView::IconMode);
    m_pictures->setIconSize(QSize(32, 32));
    m_pictures->setMaximumHeight(120);
    m_preview = new LinkPicturePreview(m_pictures, this);
    auto* graphic = new QHBoxLayout;
    graphic->addWidget(m_pictures, 1);
    graphic->addWidget(m_preview);
    form->addRow(QStringLiteral("Graphic"), graphic);
    connect(m_pictures, &QListWidget::itemSelectionChanged, m_preview, qOverload<>(&QWidget::update));
    connect(m_pictures, &QListWidget::itemClicked, m_preview, qOverload<>(&QWidget::update));
    auto* fontBox = new QGroupBox(QStringLiteral("Link Font"), this);
    auto* fontRow = new QHBoxLayout(fontBox);
    auto* fontButton = new QPushButton(QStringLiteral("&Font..."), fontBox);
    fontButton->setObjectName(QStringLiteral("1047"));
    m_sample->setParent(fontBox);
    m_sample->setObjectName(QStringLiteral("1048"));
    fontRow->addWidget(fontButton);
    fontRow->addWidget(m_sample, 1);
    form->addRow(fontBox);
    connect(fontButton, &QPushButton::clicked, this, [this] {
        if (!ChooseLogFont(this, m_font))
            return;
        const QColor color = QColorDialog::getColor(ColorFromRef(m_color), this);
        if (color.isValid())
            m_color = RefFromColor(color);
        UpdateSample();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // The first entry is "no picture", then pictures 0 to 13.
    for (int i = -1; i < 14; ++i) {
        const int index = i < 0 ? CLinkDoc::kNoImage : i;
        auto* item = new QListWidgetItem(QIcon(LinkTilePicture(index)), QString(), m_pictures);
        item->setData(Qt::UserRole, index);
    }
}

void CLinkPropsDlg::UpdateSample()
{
    QFont font;
    LogFont description = m_font;
    CreateFontWithFallback(font, description);
    m_sample->setFont(font);
    QPalette p = m_sample->palette();
    p.setColor(QPalette::WindowText, ColorFromRef(m_color));
    m_sample->setPalette(p);
}

int CLinkPropsDlg::exec()
{
    LoadFields();
    return QDialog::exec();
}

void CLinkPropsDlg::LoadFields()
{
    m_author->setChecked(m_authorMode);
    m_titleEdit->setText(m_title);
    m_textEdit->setText(m_text);
    m_pathEdit->setText(m_path);
    for (int r = 0; r < m_pictures->count(); ++r)
        if (m_pictures->item(r)->data(Qt::UserRole).toInt() == m_image)
            m_pictures->setCurrentRow(r);
    UpdateSample();
}

void CLinkPropsDlg::accept()
{
    m_title = m_titleEdit->text();
    m_text = m_textEdit->text();
    m_path = m_pathEdit->text();
    m_authorMode = m_author->isChecked();
    // The picture the preview shows: the selected entry's, none selected gives 0.
    const QListWidgetItem* item = m_pictures->currentItem();
    m_image = item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
    QDialog::accept();
}
