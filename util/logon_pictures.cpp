#include "util/logon_pictures.h"

#include "util/program_icon.h"

#include <QColor>

QIcon LogonPicture(int resourceId)
{
    if (resourceId == kLogonPictureProgram)
        return ProgramWindowIcon();
    // Faces apart from one another and from the program's own dark blue.
    struct Row { int id; QRgb face; const char* letters; };
    static const Row rows[] = {
        {kLogonPictureFeedService, qRgb(0, 112, 64), "DX"},
        {kLogonPictureTC2000, qRgb(0, 120, 140), "TC"},
        {kLogonPictureATFI, qRgb(150, 30, 30), "AT"},
        {kLogonPictureYahoo, qRgb(100, 30, 150), "Y!"},
        {kLogonPictureESignal, qRgb(210, 110, 0), "eS"},
    };
    for (const Row& row : rows)
        if (row.id == resourceId)
            return LetteredBadgeIcon(QColor(row.face), QString::fromLatin1(row.letters));
    return {};
}
