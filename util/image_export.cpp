#include "util/image_export.h"

#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMdiSubWindow>
#include <QStyle>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

void Put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

ImageExportFormat ImageExportFormatOfPath(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toUpper();
    static const struct { const char* ext; ImageExportFormat format; } table[] = {
        {"BMP", ImageExportFormat::Bmp}, {"JPG", ImageExportFormat::Jpg}, {"PCX", ImageExportFormat::Pcx},
        {"PNG", ImageExportFormat::Png}, {"TIF", ImageExportFormat::Tif}, {"TGA", ImageExportFormat::Tga},
        {"EMF", ImageExportFormat::Emf}, {"WMF", ImageExportFormat::Wmf},
    };
    for (const auto& row : table)
        if (ext == QLatin1String(row.ext))
            return row.format;
    return ImageExportFormat::Unknown;
}

bool WritePcx(const QImage& source, QIODevice& out)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    const int bytesPerLine = (w + 1) & ~1;   // even, as the format asks
    QByteArray header(128, '\0');
    header[0] = char(0x0A);   // manufacturer
    header[1] = 5;            // version 3.0 with 24-bit colour
    header[2] = 1;            // run-length encoding
    header[3] = 8;            // bits per plane
    QByteArray dims;
    Put16(dims, 0); Put16(dims, 0); Put16(dims, w - 1); Put16(dims, h - 1); Put16(dims, 72); Put16(dims, 72);
    header.replace(4, dims.size(), dims);
    header[65] = 3;           // planes: red, green, blue
    QByteArray bpl;
    Put16(bpl, bytesPerLine);
    Put16(bpl, 1);            // colour palette
    header.replace(66, bpl.size(), bpl);
    QByteArray body;
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int plane = 0; plane < 3; ++plane) {
            QByteArray raw(bytesPerLine, '\0');
            for (int x = 0; x < w; ++x)
                raw[x] = char(line[x * 3 + plane]);
            for (int x = 0; x < bytesPerLine;) {
                const char value = raw[x];
                int run = 1;
                while (x + run < bytesPerLine && run < 63 && raw[x + run] == value)
                    ++run;
                if (run > 1 || (uchar(value) & 0xC0) == 0xC0)
                    body.append(char(0xC0 | run));
                body.append(value);
                x += run;
            }
        }
    }
    return out.write(header) == header.size() && out.write(body) == body.size();
}

bool WriteTga(const QImage& source, QIODevice& out)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    QByteArray header(18, '\0');
    header[2] = 2;            // uncompressed true colour
    QByteArray dims;
    Put16(dims, w);
    Put16(dims, h);
    header.replace(12, 4, dims);
    header[16] = 24;
    header[17] = 0x20;        // rows stored top first
    QByteArray body;
    body.reserve(w * h * 3);
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            body.append(char(line[x * 3 + 2]));   // blue, green, red
            body.append(char(line[x * 3 + 1]));
            body.append(char(line[x * 3]));
        }
    }
    return out.write(header) == header.size() && out.write(body) == body.size();
}

bool WriteImageFile(const QImage& image, const QString& path, QString* error)
{
    const ImageExportFormat format = ImageExportFormatOfPath(path);
    if (format == ImageExportFormat::Emf || format == ImageExportFormat::Wmf) {
        *error = QStringLiteral("Windows metafiles (.emf, .wmf) cannot be written on this system. "
                                "Please choose another picture format.");
        return false;
    }
    if (format == ImageExportFormat::Unknown) {
        *error = QString::fromLatin1(kUnsupportedExportFormat);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("\"%1\" cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    bool ok = false;
    if (format == ImageExportFormat::Pcx) {
        ok = WritePcx(image, file);
    } else if (format == ImageExportFormat::Tga) {
        ok = WriteTga(image, file);
    } else {
        const char* qtFormat = format == ImageExportFormat::Bmp ? "bmp" : format == ImageExportFormat::Jpg ? "jpeg"
                             : format == ImageExportFormat::Png ? "png" : "tiff";
        QImageWriter writer(&file, qtFormat);
        if (format == ImageExportFormat::Jpg)
            writer.setQuality(75);
        ok = writer.write(image.convertToFormat(QImage::Format_RGB32));
        if (!ok)
            *error = writer.errorString();
    }
    if (ok && !file.commit()) {
        *error = file.errorString();
        ok = false;
    }
    if (!ok && error->isEmpty())
        *error = QStringLiteral("The picture could not be written to \"%1\".").arg(path);
    return ok;
}

// The frame a window shows in (its MDI child frame), if any.
static QMdiSubWindow* FrameOf(QWidget* window)
{
    for (QWidget* w = window; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w))
            return frame;
    return nullptr;
}

// The strip of the frame right above the window, one caption bar high: the frame's caption as
// the user sees it. Null for a window outside a frame or the frame itself.
static QImage FrameCaptionAbove(QWidget* window)
{
    QMdiSubWindow* frame = FrameOf(window);
    if (!frame || frame == window)
        return {};
    const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    const QPoint at = window->mapTo(frame, QPoint(0, 0));
    const int top = std::max(0, at.y() - height);
    if (height <= 0 || at.y() <= top)
        return {};
    return frame->grab(QRect(at.x(), top, window->width(), at.y() - top)).toImage();
}

QImage CaptureWindowImage(QWidget* window, bool noCaption, bool wholeWindow)
{
    if (!window)
        return {};
    QImage shot = window->grab().toImage();
    if (shot.isNull() || noCaption || wholeWindow)
        return shot;
    const QImage caption = FrameCaptionAbove(window);
    if (!caption.isNull()) {
        QImage framed(shot.width(), caption.height() + shot.height(), QImage::Format_RGB32);
        framed.fill(Qt::white);
        QPainter p(&framed);
        p.drawImage(0, 0, caption);
        p.drawImage(0, caption.height(), shot);
        p.end();
        shot = framed;
    }
    if (g_Brand.MakerFlag)
        return shot;
    const QMdiSubWindow* frame = FrameOf(window);
    const QString title = frame ? frame->windowTitle() : window->window()->windowTitle();
    const QString text = (title.isEmpty() ? QString() : title + QStringLiteral("  -  ")) + g_Brand.Copyright;
    const QFontMetrics fm(window->font());
    const int band = fm.height() + 6;
    const int width = std::max(shot.width(), fm.horizontalAdvance(text) + 8);
    QImage out(width, shot.height() + band, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.fillRect(0, 0, width, band, QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.setFont(window->font());
    p.drawText(QRect(4, 0, width - 8, band), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.drawImage((width - shot.width()) / 2, band, shot);
    return out;
}

bool ExportWindowImageTo(QWidget* window, const QString& path, bool noCaption, bool wholeWindow)
{
    QString error;
    if (ImageExportFormatOfPath(path) == ImageExportFormat::Unknown) {
        ShowMessageBox(window, QString::fromLatin1(kUnsupportedExportFormat), QMessageBox::Information, QMessageBox::Ok);
        return false;
    }
    const QImage image = CaptureWindowImage(window, noCaption, wholeWindow);
    if (image.isNull())
        return false;
    if (!WriteImageFile(image, path, &error)) {
        ShowMessageBox(window, error, QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    return true;
}

void ExportWindowImage(QWidget* window, const QString& title, bool noCaption, bool wholeWindow)
{
    // The typed extension chooses the format; a name without one gets the selected type's ("jpg"
    // as the dialog opens), and one of no offered format is refused before anything is asked.
    // The dialog opens in the program's folder, not in whatever folder the process was started from.
    const QString path = GetSaveFileName(window, title, ProgramHomeFolder(), QString::fromLatin1(kImageExportFilter),
                                         QString::fromLatin1(kUnsupportedExportFormat));
    if (!path.isEmpty())
        ExportWindowImageTo(window, path, noCaption, wholeWindow);
}

ImagePublishServices& GetImagePublishServices()
{
    static ImagePublishServices services;
    return services;
}

QString PublishedImageAddress(const QString& name)
{
    const CAppPreferences& p = g_AppPreferences;
    QString host, folder;
    if (p.PublishingUseDefaults) {
        host = ReadBrandString(QStringLiteral("PubSub"), QStringLiteral("PublishHost"));
        if (host.isEmpty())
            host = QStringLiteral("example.com");
        folder = MyPubSubFolder();
    } else {
        host = p.PublishingServer;
        folder = p.PublishingBaseDir;
        if (!folder.isEmpty() && !folder.startsWith(QLatin1Char('/')))
            folder.prepend(QLatin1Char('/'));
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QStringLiteral("http://www.") + host + folder + name + QStringLiteral(".jpg");
}

bool PublishWindowImage(QWidget* window, const QString& defaultName, bool noCaption, bool wholeWindow)
{
    ImagePublishServices& s = GetImagePublishServices();
    if (!s.askName || !s.upload)
        return false;
    QString name = defaultName;
    if (!s.askName(window, QStringLiteral("Publish..."), &name))
        return false;
    const QImage image = CaptureWindowImage(window, noCaption, wholeWindow);
    QTemporaryDir temp;
    const QString local = temp.filePath(QStringLiteral("Publish.jpg"));
    QString error;
    if (image.isNull() || !temp.isValid() || !WriteImageFile(image, local, &error)) {
        if (!error.isEmpty())
            ShowMessageBox(window, error, QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    const CAppPreferences& p = g_AppPreferences;
    bool ok = false;
    if (p.PublishingUseDefaults) {
        ok = s.upload(window, local, MyPubSubFolder(), name + QStringLiteral(".jpg"), nullptr);
    } else {
        const ImagePublishServices::Account account{p.PublishingServer, p.PublishingLogin, p.LoadPublishingPassword()};
        ok = s.upload(window, local, p.PublishingBaseDir, name + QStringLiteral(".jpg"), &account);
    }
    if (ok && s.showComplete)
        s.showComplete(window, PublishedImageAddress(name));
    return ok;
}
