/*
 * A gtest fixture that gives each test of the print program's Word side a fresh global state in a
 * temporary directory: SetUp resets the globals, points the data path there, sets the trade and
 * trade list, makes the folders and an empty VORLAGEN.DBF, and clears the scripted boxes. Tests
 * then add rows with eintraege and templates with vorlage, and read the boxes shown.
 */
#pragma once
// Test fixture of the print program's Word side: a private data path with
// VORLAGEN.DBF made by our table layer, the template folder "Formular" with
// templates zipped from unpacked XML under testdata, the temp folder, the
// trade names and scripted boxes.
#include "platform/word/word_testing.h"
#include "platform/xbase/table.h"
#include "printprogram/vorlagen.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::druck_testing {

// One VORLAGEN.DBF record as eintraege writes it; geloescht marks it deleted after its fields are
// filled, so a deleted row still carries its values.
struct Eintrag {
  QString begriff, datei, fachb, art, pos;
  bool geloescht = false;
};

inline QStringList druckBerufe() {
  return {QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
          QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
          QStringLiteral("Maschinen- und Antriebstechnik"), QStringLiteral("Geräte- und Systemtechnik"),
          QStringLiteral("Bürosystemtechnik")};
}

class DruckDaten : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    resetGlobals();
    // The trailing slash lets code append names directly, as in GCDATENPFAD + "Temp/".
    G().GCDATENPFAD = dir.path() + QStringLiteral("/");
    G().GCBERUF = QStringLiteral("3");
    G().GABERUFE = druckBerufe();
    QDir(dir.path()).mkpath(QStringLiteral("Formular"));
    QDir(dir.path()).mkpath(QStringLiteral("Temp"));
    QString err;
    // A failed table creation stops the test here and prints its error text.
    ASSERT_TRUE(VORLAGEN_ANLEGEN(dir.path(), &err)) << err.toStdString();
    test::boxes().clear();
  }
  void TearDown() override {
    // The open template table is closed while the global still holds it, before the reset.
    if (G().GOVORLAGEN) G().GOVORLAGEN->close();
    resetGlobals();
  }

  QString tabelle() const { return dir.filePath(QStringLiteral("VORLAGEN.DBF")); }

  void eintraege(const QVector<Eintrag>& rows) {
    QString err;
    auto t = xbase::Table::open(tabelle(), xbase::OpenOptions{defaultXbaseDriver(), true, false}, &err);
    ASSERT_TRUE(t) << err.toStdString();
    for (const Eintrag& e : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString(QStringLiteral("BEGRIFF"), e.begriff);
      t->putString(QStringLiteral("DATEI"), e.datei);
      t->putString(QStringLiteral("FACHB"), e.fachb);
      t->putString(QStringLiteral("ART"), e.art);
      t->putString(QStringLiteral("POS"), e.pos);
      // Deletion comes after the writes, so a deleted record keeps its fields.
      if (e.geloescht) t->deleteRecord();
    }
  }

  // A template from a folder of unpacked XML under the module's testdata.
  void vorlage(const QString& name, const QString& folder,
               std::map<std::string, QByteArray> extra = {}) {
    // emplace leaves an existing key alone, so a caller's own image1.png wins over the default
    // picture.
    extra.emplace("word/media/image1.png", word::testing::pngBytes());
    QFile f(dir.filePath(QStringLiteral("Formular/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/") + folder, extra));
  }

  QStringList captions() const { return test::boxes().captions(); }
  QString lastText() const {
    const auto& shown = test::boxes().shown();
    // With no box shown, the answer is an empty string.
    return shown.isEmpty() ? QString() : shown.last().text;
  }

  QTemporaryDir dir;
  test::RegistrySandbox registry;
};

} // namespace qv::druck_testing
