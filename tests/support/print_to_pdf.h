#pragma once
// Printing to a PDF file as a user does on a machine with no printer installed: the real print
// dialog, "Print to File (PDF)" chosen among its printers, the file named in its output box, then
// its Print button (which checks the name as it does for a user). The print system is pointed at
// a server that does not exist, whatever the machine running the test has installed. What the
// file holds is read with poppler's tools, as any PDF reader would read it.

#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <ctime>
#include <utility>

#include "util/draw_helpers.h"

#include "no_printer.h"

class PrintToPdfFile {
public:
    explicit PrintToPdfFile(QString path) : m_path(std::move(path))
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this] { Answer(); });
        m_watch.start(5);
    }
    PrintToPdfFile(const PrintToPdfFile&) = delete;
    PrintToPdfFile& operator=(const PrintToPdfFile&) = delete;

    static QString PdfChoice() { return QStringLiteral("Print to File (PDF)"); }

    int dialogs = 0;
    QStringList printers;   // what the last dialog listed to print on

    // The number of pages pdfinfo reads in the file; -1 when it reads no PDF there.
    static int Pages(const QString& path)
    {
        const QString info = Run(QStringLiteral("pdfinfo"), {path});
        const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                               .match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // The file's text as pdftotext reads it, pages parted by form feeds.
    static QString Text(const QString& path) { return Run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}); }
    // Whether the text shows the print date of some second from `from` to `to` (the printout
    // was made in between); runs of blanks compare as one, as pdftotext may space words apart.
    static bool ShowsPrintDate(const QString& text, std::time_t from, std::time_t to)
    {
        const QString shown = text.simplified();
        for (std::time_t t = from; t <= to; ++t)
            if (shown.contains(PrintDateText(t).simplified()))
                return true;
        return false;
    }
    // The left edge on the page, in points, of the first word that reads as given; -1 when none does.
    static double WordLeft(const QString& path, const QString& word)
    {
        const QString boxes = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression box(QStringLiteral("<word xMin=\"([^\"]*)\" yMin=\"[^\"]*\" xMax=\"[^\"]*\" yMax=\"[^\"]*\">([^<]*)</word>"));
        for (auto it = box.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2) == word)
                return m.captured(1).toDouble();
        }
        return -1;
    }
    // The height on the page, in points, of the first word that reads as given; 0 when none does.
    static double WordHeight(const QString& path, const QString& word)
    {
        const QString boxes = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression box(QStringLiteral("<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" yMax=\"([^\"]*)\">([^<]*)</word>"));
        for (auto it = box.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(3) == word)
                return m.captured(2).toDouble() - m.captured(1).toDouble();
        }
        return 0;
    }

    // An image on the page: its size in pixels and the size it is shown at, in points.
    struct Placement {
        QSize pixels;
        QSizeF points;
    };
    // The image with the most pixels that pdfimages lists, shown at the size its resolution gives.
    static Placement LargestImage(const QString& path)
    {
        Placement largest;
        const QStringList rows = Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split('\n');
        for (const QString& row : rows) {
            const QStringList cells = row.simplified().split(' ');
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
            if (cells.size() < 14 || cells[2] != QStringLiteral("image"))
                continue;
            const QSize pixels(cells[3].toInt(), cells[4].toInt());
            const double xppi = cells[12].toDouble(), yppi = cells[13].toDouble();
            if (xppi <= 0 || yppi <= 0 || qint64(pixels.width()) * pixels.height() <=
                                               qint64(largest.pixels.width()) * largest.pixels.height())
                continue;
            largest = {pixels, QSizeF(pixels.width() * 72.0 / xppi, pixels.height() * 72.0 / yppi)};
        }
        return largest;
    }
    // The first page's size in points, as pdfinfo reads it.
    static QSizeF PageSize(const QString& path)
    {
        const auto match = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                              QRegularExpression::MultilineOption)
                               .match(Run(QStringLiteral("pdfinfo"), {path}));
        return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
    }

private:
    static QString Run(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    void Answer()
    {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_answered)
            return;
        m_answered = dialog;
        ++dialogs;
        printers.clear();
        QComboBox* list = nullptr;
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            if (combo->findText(PdfChoice()) < 0)
                continue;
            list = combo;
            for (int i = 0; i < combo->count(); ++i)
                if (!combo->itemText(i).isEmpty())
                    printers << combo->itemText(i);
        }
        auto* output = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (!list || !output || !print) {   // no file to print to: the user can only cancel
            dialog->reject();
            return;
        }
        list->setCurrentIndex(list->findText(PdfChoice()));
        output->setText(m_path);
        print->click();
    }

    QString m_path;
    NoPrintServer m_server;
    QTimer m_watch;
    QPointer<QPrintDialog> m_answered;
};
