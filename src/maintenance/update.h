#pragma once
// The update check: compares the program's version date with the signed
// version file of the update server, offers a newer setup or update program,
// downloads and verifies it, starts it detached and lets the program end.
#include "platform/desktop/window.h"

#include <QString>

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

// True only when an installer was started (GLBEENDEN is then set).
bool INTERNETUPDATE(Window* owner, bool report = false);

} // namespace qv
