#pragma once
// File download from the update server: DOWNLOAD_DATEI fetches one file over
// HTTPS, checks the response (PAGETEST, RESPONSETEST), checks the file's
// detached Ed25519 signature (the same name + ".sig" on the server) and, when
// asked, its SHA-256 digest, and only then puts the file in place: written
// beside its final name and renamed, never through a link at that name, and
// readable by the user alone. Every failure is explained in a box.
// A download is bounded as a whole (by its size and a least rate) and the
// wait box lets the user cancel it.
#include "platform/desktop/window.h"

#include <QByteArray>
#include <QString>

namespace qv {

using desktop::Window;

inline constexpr qint64 kVersionFileMax = 1024LL * 1024;
inline constexpr qint64 kDownloadMax = 256LL * 1024 * 1024;
// The least rate of a whole download, counted after the time-out of the
// settings: a file of n bytes may take TimeOut + n / 32 KiB seconds (a
// 256 MB installer a little over two hours, the version file a few seconds);
// the wait box's "Abbrechen" ends it sooner.
inline constexpr qint64 kDownloadLeastRate = 32LL * 1024;

struct DownloadCheck {
  qint64 maxBytes = kDownloadMax;
  QByteArray sha256;  // lower-case hex digest the file must have; empty: no digest check
  bool executable = false;  // the stored file may be run (by the user alone)
};

bool DOWNLOAD_DATEI(Window* owner, const QString& host, const QString& objectPath, const QString& targetFolder,
                    const QString& fileName, const DownloadCheck& check = {});
bool PAGETEST(Window* owner, const QByteArray& body, const QString& fileName);
bool RESPONSETEST(Window* owner, const QString& header, const QByteArray& body, const QString& fileName);

// The time-out of a download in seconds from the stored text: empty gives 20,
// "0", a negative value or no number 30.
int downloadTimeoutSeconds(const QString& stored);

// The public key that update files must be signed with (PEM).
QByteArray updatePublicKey();
// Tests: another key; an empty key restores the built-in one.
void setUpdatePublicKey(const QByteArray& pem);

// Sets the HTTP layer's proxy from the stored settings (Proxy, ProxyName,
// ProxyOK, the password from the keyring), first moving a password still
// stored in the settings into the keyring.
void applyStoredProxy(Window* owner);

} // namespace qv
