#pragma once
// The user's folders, where Windows has its shell folders (CSIDL_*).
//
// Every function reads the environment when it is called (tests change it): XDG base folders
// ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_RUNTIME_DIR) with their standard
// fallbacks below $HOME, the user folders (desktop, documents, ...) from xdg-user-dirs'
// $XDG_CONFIG_HOME/user-dirs.dirs, and $TMPDIR. Paths carry no trailing '/'.

#include <QString>

namespace platform::knownfolders {

// The Windows shell folder numbers that have a counterpart here.
enum Csidl : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,        // documents
    CSIDL_BITBUCKET = 0x000a,       // recycle bin: the freedesktop trash
    CSIDL_MYMUSIC = 0x000d,
    CSIDL_MYVIDEO = 0x000e,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_TEMPLATES = 0x0015,
    CSIDL_APPDATA = 0x001a,         // $XDG_CONFIG_HOME
    CSIDL_LOCAL_APPDATA = 0x001c,   // $XDG_DATA_HOME
    CSIDL_INTERNET_CACHE = 0x0020,  // $XDG_CACHE_HOME
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,         // $HOME
};

QString homeFolder();
QString configHome();   // $XDG_CONFIG_HOME or ~/.config
QString dataHome();     // $XDG_DATA_HOME or ~/.local/share
QString cacheHome();    // $XDG_CACHE_HOME or ~/.cache
QString runtimeFolder(); // $XDG_RUNTIME_DIR; empty when it is not set
QString tempFolder();   // $TMPDIR or /tmp

// An xdg-user-dirs folder by its key without "XDG_" and "_DIR" ("DESKTOP", "DOCUMENTS", "MUSIC",
// "PICTURES", "VIDEOS", "TEMPLATES", "DOWNLOAD", "PUBLICSHARE"), else the usual default below $HOME.
QString userDir(const QString& key);
QString desktopFolder();
QString documentsFolder();

// The freedesktop trash of the user's home ($XDG_DATA_HOME/Trash).
QString trashFolder();

// The program's writable data folder $XDG_DATA_HOME/Vantrell, created (mode 0700) when missing.
// It takes the files that Windows programs keep next to their executable.
QString programDataFolder();

// The folder of a CSIDL number; empty for a folder that has no counterpart.
QString folderPath(int csidl);

} // namespace platform::knownfolders
