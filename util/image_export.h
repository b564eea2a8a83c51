#pragma once
// Pictures of windows: "Export Chart", "Export Workspace", "Export Quote Sheet" save what a window
// shows as a picture file; "Publish Chart" publishes it as a JPEG picture through the remote
// store. BMP, JPEG, PNG and TIFF are written by Qt, PCX and TGA by writers of our own; Windows
// metafiles cannot be written here and the export says so.

#include <QImage>
#include <QString>
#include <functional>

class QIODevice;
class QWidget;

enum class ImageExportFormat { Bmp, Jpg, Pcx, Png, Tif, Tga, Emf, Wmf, Unknown };

inline constexpr const char* kImageExportFilter =
    "JPEG File Interchange Format (.jpg)(*.jpg);;Bitmap Files (*.bmp)(*.bmp);;Picture Exchange (*.pcx)(*.pcx);;"
    "Portable Network Graphics (*.png)(*.png);;Tagged Image File Format (*.tif)(*.tif);;"
    "Target File Format (*.tga)(*.tga);;Windows Enhanced MetaFile (*.emf)(*.emf);;Windows Metafile (*.wmf)(*.wmf)";
inline constexpr const char* kUnsupportedExportFormat = "Unsupported Export format.";   // string 163

// By the extension of the path, any case.
ImageExportFormat ImageExportFormatOfPath(const QString& path);
// Writes the picture in the path's format; false with the reason in words otherwise.
bool WriteImageFile(const QImage& image, const QString& path, QString* error);
// 8-bit RGB PCX (version 5, run-length encoded) and uncompressed 24-bit TGA.
bool WritePcx(const QImage& image, QIODevice& out);
bool WriteTga(const QImage& image, QIODevice& out);

// What the window shows. Unless noCaption or wholeWindow, the caption bar of the frame the
// window shows in comes with it, above it; and only while the brand's maker flag is clear (a
// re-labelled program), a band with the frame's title and the credit line is put above that
// (as wide as the line when the window is narrower, the window centred).
QImage CaptureWindowImage(QWidget* window, bool noCaption, bool wholeWindow);

// The export command: a save dialog, then the picture file.
void ExportWindowImage(QWidget* window, const QString& title, bool noCaption, bool wholeWindow);
// Writes without asking (the command's second half); false when nothing was written.
bool ExportWindowImageTo(QWidget* window, const QString& path, bool noCaption, bool wholeWindow);

// What publishing needs of the remote store and its dialogs; set by the store's installer.
struct ImagePublishServices {
    struct Account {
        QString server, user, password;
    };
    std::function<bool(QWidget* parent, const QString& title, QString* name)> askName;
    // Uploads with the store's account (account null) or the user's own server.
    std::function<bool(QWidget* parent, const QString& local, const QString& folder, const QString& name,
                       const Account* account)> upload;
    std::function<void(QWidget* parent, const QString& address)> showComplete;
};
ImagePublishServices& GetImagePublishServices();

// The publish command ("Publish Chart"); false when nothing was published.
bool PublishWindowImage(QWidget* window, const QString& defaultName, bool noCaption, bool wholeWindow);
// Where a published picture can be seen.
QString PublishedImageAddress(const QString& name);
