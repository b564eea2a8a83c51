#pragma once
// How published files are named: a remote file name is owner + "~" + title, and a
// publish/subscribe path is "Kestrun:" + store folder + "/" + remote file name.

#include <QString>

inline constexpr const char* kKestrunPathPrefix = "Kestrun:";

// "Kestrun:" + folder + "/" (unless the folder ends with one) + name.
QString MakeKestrunPath(const QString& folder, const QString& name);
// owner + "~" + the display name of the path (the path as given when that is empty).
QString MakeRemoteFileName(const QString& owner, const QString& pathOrName);
// The text after the last "/" or "\"; when it holds "~", only what follows its first "~".
QString GetRemoteDisplayName(const QString& path);
// The text after the last "/" or "\", cut before its first "~" and trimmed.
QString GetRemoteOwner(const QString& path);
// A publish/subscribe path split into its store folder and remote name (no prefix check).
void SplitKestrunPath(const QString& path, QString* folder, QString* name);
// A name a user may type for publishing: not empty after trimming, no "~" or "$", and a bare
// file name.
bool IsValidPublishingName(const QString& name);
