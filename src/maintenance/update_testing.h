#pragma once
// Fixture of the download and update tests: a private settings store, temp
// and installation folders, an in-memory keyring, the test signing key and a
// local HTTPS server under the update server's name.
#include "maintenance/download.h"
#include "platform/http/client.h"
#include "platform/http/keyring.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "testsupport/httpserver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {

inline const QString kUpdateHost = QStringLiteral("www.qv-test.invalid");

class UpdateServerTest : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir;
  TestHttpServer server;
  std::unique_ptr<http::Keyring> previousKeyring;

  void SetUp() override {
    resetGlobals();
    G().GCTEMPPFAD = dir.path() + QStringLiteral("/temp/");
    G().GCINSTALLPFAD = dir.path() + QStringLiteral("/install/");
    QDir().mkpath(G().GCTEMPPFAD);
    // The user's own temp folder: nobody else may write in it.
    QFile::setPermissions(G().GCTEMPPFAD, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(G().GCINSTALLPFAD);
    server.mapHost(kUpdateHost);
    setUpdatePublicKey(testPublicKey());
    previousKeyring = http::setKeyring(std::make_unique<http::MemoryKeyring>());
    SAVEREG_HKCU(QStringLiteral("URLMerat"), QStringLiteral("https://") + kUpdateHost + QStringLiteral("/qv/"));
    SAVEREG_HKCU(QStringLiteral("DateiVersion"), QStringLiteral("Version.txt"));
    SAVEREG_HKCU(QStringLiteral("DateiEXE"), QStringLiteral("setupqv.exe"));
    SAVEREG_HKCU(QStringLiteral("UpdateEXE"), QStringLiteral("updateQV.exe"));
    SAVEREG_HKCU(QStringLiteral("TimeOut"), QStringLiteral("5"));
  }
  void TearDown() override {
    http::setKeyring(std::move(previousKeyring));
    setUpdatePublicKey({});
    resetGlobals();
  }
  // Serves the file and its signature (by the test key unless another is named).
  void serveSigned(const QByteArray& path, const QByteArray& body, const QString& key = QStringLiteral("sign.key")) {
    server.file(path, body);
    server.file(path + ".sig", testSign(body, key));
  }
  QStringList captions() const { return boxes().captions(); }
};

} // namespace qv::test
