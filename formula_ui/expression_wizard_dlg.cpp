#include "formula_ui/expression_wizard_dlg.h"

#include "util/message_boxes.h"
#include "formula/function_catalog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CExpressionWizardDlg::ArgKind CExpressionWizardDlg::KindOfLetter(char letter)
{
    switch (letter) {
    case 'A': return kText;
    case '#': return kNumber;
    case 'I': return kInterval;
    case 'F': return kFixed;
    case 'S': return kSource;
    case 'R': return kReference;
    case 'E': return kSymbol;
    default: return kEnd;
    }
}

CExpressionWizardDlg::CExpressionWizardDlg(QWidget* parent, int catalogIndex, const QString& initialText)
    : QDialog(parent), m_result(initialText)
{
    const CFunctionCatalogEntry* entry = CFunctionCatalog::Instance().At(catalogIndex);
    QString signature;
    std::string codes;
    if (entry) {
        m_functionName = QString::fromStdString(entry->m_name);
        signature = QString::fromStdString(entry->m_signature);
        codes = entry->m_argumentCodes;
    }
    setWindowTitle(QStringLiteral("Expression Wizard - ") + m_functionName);

    // Names: the text after the first "(", cut at each ",", the last piece before ")".
    QStringList names;
    const int open = signature.indexOf(QLatin1Char('('));
    if (open >= 0) {
        names = signature.mid(open + 1).split(QLatin1Char(','));
        QString& last = names.last();
        const int close = last.indexOf(QLatin1Char(')'));
        if (close >= 0)
            last.truncate(close);
    }

    const int h = QFontMetrics(font()).boundingRect(QStringLiteral("ABCDEFGabcdefgwxyzWXYZ")).height();
    int top = 8;
    for (size_t i = 0; i < codes.size(); ++i) {
        const ArgKind kind = KindOfLetter(codes[i]);
        if (kind == kEnd)
            break;
        ArgRow row;
        row.kind = kind;
        row.name = int(i) < names.size() ? names[int(i)] : QString();
        row.label = new QLabel(row.name, this);
        row.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.label->setGeometry(8, top, 80, h + 2);
        if (kind == kSource) {
            auto* list = new QComboBox(this);
            list->addItems({QStringLiteral("Open"), QStringLiteral("Close"), QStringLiteral("High"),
                            QStringLiteral("Low")});
            list->setCurrentIndex(-1);
            // The list drops down a fixed 80 pixels deep with its own scroll bar, not as deep as
            // its four items would make it.
            list->view()->setFixedHeight(80);
            list->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            row.input = list;
        } else if (kind != kFixed) {
            row.input = new QLineEdit(this);
        }
        if (row.input) {
            row.input->setObjectName(QStringLiteral("arg%1").arg(i));
            row.input->setGeometry(92, top, 80, h + 2);
        }
        m_rows.push_back(row);
        top += h + 4;
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    buttons->setGeometry(8, top + 8, 240, 30);
    connect(buttons, &QDialogButtonBox::accepted, this, &CExpressionWizardDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(260, top + 46);
}

void CExpressionWizardDlg::accept()
{
    auto text = [](const ArgRow& row) {
        auto* edit = qobject_cast<QLineEdit*>(row.input);
        return edit ? edit->text().trimmed() : QString();
    };
    for (const ArgRow& row : m_rows) {
        if (row.kind == kText || row.kind == kNumber) {
            if (text(row).isEmpty()) {
                ShowInfoMessage(this, QStringLiteral("You must fill in the ") + row.name + QStringLiteral(" field."));
                return;
            }
        } else if (row.kind == kInterval) {
            const QString interval = text(row).toUpper();
            static const QStringList kLetters = {QStringLiteral("T"), QStringLiteral("W"), QStringLiteral("D"),
                                                 QStringLiteral("M")};
            if (!kLetters.contains(interval) && atoi(interval.toLatin1().constData()) == 0) {
                ShowInfoMessage(this, QStringLiteral("You must provide a valid interval for the ") + row.name
                                          + QStringLiteral(" field.\nValid Values are a number or T,D,W,M."));
                return;
            }
        } else if (row.kind == kSource) {
            if (static_cast<QComboBox*>(row.input)->currentIndex() < 0) {
                ShowInfoMessage(this, QStringLiteral("You must select an entry in ") + row.name + QStringLiteral(" field."));
                return;
            }
        }
    }
    QString arguments;
    for (const ArgRow& row : m_rows) {
        if (!arguments.isEmpty())
            arguments += QLatin1Char(',');
        switch (row.kind) {
        case kInterval: arguments += text(row).toUpper(); break;
        case kSource: arguments += static_cast<QComboBox*>(row.input)->currentText(); break;
        case kFixed: break;
        default: arguments += text(row); break;
        }
    }
    m_result = m_functionName + QLatin1Char('(') + arguments + QLatin1Char(')');
    QDialog::accept();
}
