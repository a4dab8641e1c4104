#pragma once
// The update check: compares the program's version date with the signed
// version file of the update server, offers a newer setup or update program,
// downloads and verifies it, starts it detached and lets the program end.
#include "platform/desktop/window.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace qv {

using desktop::Window;

// The comparable form of a version date: a text with "/" keeps its digits
// only, six characters get "20" in front. A text that does not then name a
// date as yyyymmdd (a missing entry too) is empty and ranks below every date.
QString versionText(const QString& date);

enum class UpdateOffer { None, Setup, Update, SetupFirst };
// S, U, P, M: version texts of the setup, the update, the program and the
// oldest version the update may be put on.
UpdateOffer updateDecision(const QString& s, const QString& u, const QString& p, const QString& m);

// Host name and folder path (ending with "/") of the server address; both
// empty when the address names no folder.
struct ServerAddress {
  QString host, folder;
};
ServerAddress splitServerAddress(const QString& url);

// The checks of the stored file names: a bare name (no folder part, so the
// file stays in the temp folder) that contains "VERSION" and ends in ".TXT",
// or that ends in ".EXE" or ".MSI" (any case).
bool versionFileNameOk(const QString& name);
bool installerNameOk(const QString& name);

// Fetches the signed version file into the temp folder (an older one there
// is deleted first); true when it arrived, verified, and holds "VERSION".
// Every failure has been explained by the download's boxes.
bool fetchVersionFile(Window* owner, const ServerAddress& server, const QString& versionFile);

// The version file's entry (section VERSION) that holds a group package's
// SHA-256 digest: the package's server name without its extension, followed
// by "_SHA256" ("2026WI.exa" -> "2026WI_SHA256"), in the style of the
// installers' SETUP_SHA256 and UPDATE_SHA256. The signed version file thus
// binds every package to its name and content.
QString packageDigestKey(const QString& serverName);

// The version file's entry that holds a group package's stand: the
// package's server name without its extension, followed by "_STAND"
// ("2026WI.exa" -> "2026WI_STAND").
QString packageStandKey(const QString& serverName);

// Whether a program may be saved into the temp folder and started from it:
// the folder and every folder above it belong to the user (or root) and
// nobody else can write them, so nobody can swap the checked file before it
// starts. Otherwise a box says why and that what (the sentence after the
// folder) is not downloaded.
bool privateDownloadFolder(Window* owner, const QString& temp, const QString& what);

// The stand of one entry of the signed version file: its date as yyyymmdd,
// or yyyymmddnn when the entry changed more than once that day (yyyymmdd
// counts as yyyymmdd00); empty when the list names none. The installers'
// entries carry their dates (SETUP, UPDATE), a group package its
// "<period>_STAND".
struct ListStand {
  QString entry;  // SETUP, UPDATE or the package's period ("2026WI")
  QString stand;
};
// Whether a text is a stand.
bool standText(const QString& s);
// Whether stand a is older than stand b; a text that is no stand is older
// than every stand, and nothing is older than it.
bool standOlder(const QString& a, const QString& b);
// A replayed older signed list names its older packages and installers as
// they were then: the newest stand seen of each entry is kept in the user's
// settings, and a list whose entry is older than that (or lacks an entry seen
// before) is refused with a box. When the list passes, the newer stands are
// kept.
bool acceptListStands(Window* owner, const QString& versionFile, const QVector<ListStand>& stands);
// The settings key that keeps the newest stands (values named by entry).
QString standKeyPath();

// Whether the program file saved in the private temp folder may be started
// now: the folder is still private (privateDownloadFolder), and opened
// without following a link, the file is the user's own plain file with
// one name that nobody else can write, its bytes have the digest the signed
// list names, and the path still names that very file.
bool startableAsChecked(const QString& path, const QByteArray& sha256);

// True only when an installer was started (GLBEENDEN is then set).
bool INTERNETUPDATE(Window* owner, bool report = false);

} // namespace qv
