#pragma once
// The host's home folder: where it is, what it must hold, and seeding it from the installed
// resources without ever overwriting a user's file.

#include <QString>
#include <QStringList>

namespace hostapp {

// --home DIR, else $XDG_DATA_HOME/vuziv, else ~/.local/share/vuziv.
QString DefaultHomeDir();
// The installed resources: $VUZIV_RESOURCES, else share/vuziv beside the host's bin folder (the
// build tree stages them in the same place). Needs the application object.
QString ResourceDir();
// libVuzIV.so in lib/vuziv beside the host's bin folder, found the same way.
QString DefaultPluginPath();
// Creates the home (0700: it holds buyers' data) and copies every missing file of the resource
// folders that a home holds (Reports, Help, loading.gif). A home that other users may enter is
// narrowed to its owner, with a line in the daily log. Answers the files copied; raises
// std::runtime_error with a readable text when the home cannot be created or written.
QStringList SeedHome(const QString &homeDir, const QString &resourceDir);

} // namespace hostapp
