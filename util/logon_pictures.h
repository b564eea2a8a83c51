#pragma once
// The pictures the log-on dialogs show for the data sources, by their designed resource ids: the
// web log-on's source list draws one beside each source, and the feed log-on dialog shows one in
// its row of icons for the feeds that name themselves. The designed pictures are not ours, so
// each id has a stand-in the program draws: 128 is the program's own icon, the others lettered
// badges, each its own so that the sources are told apart at a glance.

#include <QIcon>

enum LogonPictureId : int {
    kLogonPictureProgram = 128,        // the program itself (the web log-on's "Lycos" source)
    kLogonPictureFeedService = 384,    // the outside market-data feed service
    kLogonPictureTC2000 = 432,
    kLogonPictureATFI = 439,
    kLogonPictureYahoo = 440,
    kLogonPictureESignal = 441,
};

// The picture of a resource id; a null icon for an id with no picture.
QIcon LogonPicture(int resourceId);
