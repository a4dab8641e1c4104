#include "platform/os/files.h"
#include "testsupport/fulldisk.h"
#include "settings/protocol.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "settings/globals.h"
#include "testsupport/lookupcount.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qv;

namespace {

using qv::test::readFile;
using qv::test::writeFile;

QStringList captions() { return test::boxes().captions(); }

class Protocols : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString T;
  void SetUp() override {
    resetGlobals();
    T = tmp.path() + "/";
    G().GCTEMPPFAD = T;
    base::setFixedNow(QDateTime(QDate(2025, 3, 1), QTime(7, 5, 9)));
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    resetGlobals();
  }
};

} // namespace

TEST(DosErrors, EveryListedCodeHasItsGermanText) {
  struct Case { int code; const char* text; } cases[] = {
      {0, "Der Vorgang wurde erfolgreich beendet"},
      {2, "Die angegebene Datei wurde nicht gefunden"},
      {3, "Der Pfad wurde nicht gefunden"},
      {5, "Der Zugriff auf die Datei wurde verweigert"},
      {16, "Das angegebene Verzeichnis(Pfad) kann nicht entfernt werden"},
      {26, "Das Medium ist kein Windows(DOS)-Laufwerk"},
      {32, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird"},
      {36, "zu viele Dateien zur gemeinsamen Verwendung geöffnet"},
      {38, "Ende Der DATEI (EOF) erreicht"},
      {39, "Der Datenträger ist voll"},
  };
  for (const auto& c : cases) EXPECT_EQ(dosErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
  for (int code = 0; code <= 39; ++code) {
    if (code == 37) continue;
    EXPECT_FALSE(dosErrorText(code).contains("DOS Fehler")) << code;
  }
  for (int code : {37, 87, 80}) {
    const QString t = dosErrorText(code);
    EXPECT_TRUE(t.endsWith(QStringLiteral("\r\nDOS Fehler %1").arg(code, 3, 10, QLatin1Char(' ')))) << code;
    EXPECT_FALSE(t.startsWith("\r\n")) << code;
  }
  EXPECT_TRUE(dosErrorText(10040).endsWith("\r\nDOS Fehler 10040"));
}

TEST(DosErrors, BoxTextOrder) {
  struct Case { QString first, second, text; } cases[] = {
      {"F", "", "F\r\nDer Zugriff auf die Datei wurde verweigert"},
      {"", "S", "S\r\nDer Zugriff auf die Datei wurde verweigert"},
      {"F", "S", "S\r\nF\r\nDer Zugriff auf die Datei wurde verweigert"},
      {"", "", "Der Zugriff auf die Datei wurde verweigert"},
  };
  for (const auto& c : cases) {
    test::boxes().clear();
    DOS_ERRORBOX(nullptr, 5, c.first, c.second);
    ASSERT_EQ(test::boxes().shown().size(), 1);
    EXPECT_EQ(test::boxes().shown()[0].text, c.text);
    EXPECT_EQ(test::boxes().shown()[0].style & desktop::Style::IconMask, desktop::Style::IconHand);
  }
}

TEST_F(Protocols, NameHeadingDateLineCrLfAnd1252) {
  const QString name = protocolFileName("Prot_Plaus_");
  EXPECT_EQ(name, T + "Prot_Plaus_20250301_070509.TXT");
  ASSERT_TRUE(startProtocol(nullptr, name, "Protokoll zur Plausibilitätsprüfung der Prüflingsdatenbank"));
  ASSERT_TRUE(WRITE_STREAM(nullptr, "Müller, Jürgen: Größe ok\r\n", name));
  ASSERT_TRUE(WRITE_STREAM(nullptr, "Ende\r\n", name));
  const QByteArray expected = base::encode(
      "Protokoll zur Plausibilitätsprüfung der Prüflingsdatenbank\r\n01.03.2025 Zeit:07:05:09\r\n"
      "Müller, Jürgen: Größe ok\r\nEnde\r\n",
      base::CodePage::Ansi1252);
  EXPECT_EQ(readFile(name), expected);
  EXPECT_TRUE(readFile(name).contains("\xfc"));  // ü as one byte of code page 1252
  // Starting again empties it.
  ASSERT_TRUE(startProtocol(nullptr, name, "Protokoll zur Neuberechnung"));
  EXPECT_EQ(readFile(name), QByteArray("Protokoll zur Neuberechnung\r\n01.03.2025 Zeit:07:05:09\r\n"));
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(Protocols, WriteStreamOemAndFailures) {
  ASSERT_TRUE(WRITE_STREAM(nullptr, "Ä;ß\r\n", T + "oem.txt", false));
  EXPECT_EQ(readFile(T + "oem.txt"), base::encode("Ä;ß\r\n", base::CodePage::Oem850));
  EXPECT_EQ(READ_STREAM(nullptr, T + "oem.txt", -1, true), "Ä;ß\r\n");

  const QString missing = T + "fehlt/prot.txt";
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", missing));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Schreib-Fehler in Binär-Datei !\r\n" + missing + "\r\nDer Pfad wurde nicht gefunden");

  // A link planted in place of a protocol is not followed.
  writeFile(T + "opfer.txt", "bleibt");
  ASSERT_EQ(::symlink(QFile::encodeName(T + "opfer.txt").constData(), QFile::encodeName(T + "Prot_X.TXT").constData()), 0);
  test::boxes().clear();
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", T + "Prot_X.TXT", true, true));
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", T + "Prot_X.TXT"));
  EXPECT_EQ(readFile(T + "opfer.txt"), "bleibt");
  EXPECT_EQ(test::boxes().shown().size(), 2);
}

// A run's stream gives the same bytes as WRITE_STREAM called per piece, and
// after every piece the file holds all pieces so far.
TEST_F(Protocols, WriteStreamKeepsTheFileOpenAndWritesWhatWriteStreamWrites) {
  const QStringList pieces = {"Kopf\r\n", "Müller;Größe\r\n", "", "ohne Zeilenende", "\r\nÄ€ß\r\n"};
  for (const bool ansi : {true, false}) {
    const QString single = T + (ansi ? "einzeln_ansi.txt" : "einzeln_oem.txt");
    const QString kept = T + (ansi ? "offen_ansi.txt" : "offen_oem.txt");
    // (A new protocol over an older file of its name is written beside it
    // until it is whole: AnOlderProtocolOfTheNameStaysUntilTheNewOneIsWhole.)
    ASSERT_TRUE(WRITE_STREAM(nullptr, pieces[0], single, ansi, true));
    WriteStream stream;
    ASSERT_TRUE(stream.open(nullptr, kept, ansi, true));
    EXPECT_EQ(readFile(kept), QByteArray());  // created empty
    ASSERT_TRUE(stream.write(nullptr, pieces[0]));
    for (int i = 1; i < pieces.size(); ++i) {
      ASSERT_TRUE(WRITE_STREAM(nullptr, pieces[i], single, ansi));
      ASSERT_TRUE(stream.write(nullptr, pieces[i]));
      EXPECT_EQ(readFile(kept), readFile(single)) << i;  // whole after each piece, nothing buffered
    }
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile(kept), readFile(single));
  }
  // Opened to append (not new): what the file held stays in front.
  writeFile(T + "anhang.txt", "da\r\n");
  {
    WriteStream stream;
    ASSERT_TRUE(stream.open(nullptr, T + "anhang.txt"));
    ASSERT_TRUE(stream.write(nullptr, "neu\r\n"));
  }
  EXPECT_EQ(readFile(T + "anhang.txt"), "da\r\nneu\r\n");
  EXPECT_TRUE(captions().isEmpty());
}

// When the name no longer leads to the open file, the next piece goes where
// WRITE_STREAM would put it: a removed or moved file is made anew, a folder or
// a planted link at the name fails with WRITE_STREAM's boxes.
TEST_F(Protocols, WriteStreamFollowsTheNameAsWriteStreamDoes) {
  const QString name = T + "Prot_Lauf.TXT";
  WriteStream stream;
  ASSERT_TRUE(stream.open(nullptr, name, true, true));
  ASSERT_TRUE(stream.write(nullptr, "eins\r\n"));
  ASSERT_TRUE(QFile::rename(name, T + "weg.TXT"));
  ASSERT_TRUE(stream.write(nullptr, "zwei\r\n"));
  EXPECT_EQ(readFile(name), "zwei\r\n");
  EXPECT_EQ(readFile(T + "weg.TXT"), "eins\r\n");
  ASSERT_TRUE(QFile::remove(name));
  writeFile(name, "fremd\r\n");  // replaced by another file: appended to, as WRITE_STREAM would
  ASSERT_TRUE(stream.write(nullptr, "drei\r\n"));
  EXPECT_EQ(readFile(name), "fremd\r\ndrei\r\n");
  EXPECT_TRUE(captions().isEmpty());

  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(QDir().mkdir(name));
  EXPECT_FALSE(stream.write(nullptr, "vier\r\n"));
  EXPECT_EQ(test::boxes().shown().size(), 1);
  ASSERT_TRUE(QDir().rmdir(name));
  writeFile(T + "opfer.txt", "bleibt");
  ASSERT_EQ(::symlink(QFile::encodeName(T + "opfer.txt").constData(), QFile::encodeName(name).constData()), 0);
  EXPECT_FALSE(stream.write(nullptr, "fuenf\r\n"));
  EXPECT_EQ(readFile(T + "opfer.txt"), "bleibt");
  EXPECT_EQ(test::boxes().shown().size(), 2);
}

// The file and the folder of its name are held from the opening: a piece
// opens no name and looks once at the name in the held folder (whether it
// still leads to the file), however many pieces a run writes.
TEST_F(Protocols, APieceOfAWriteStreamOpensNoNameAndLooksOnce) {
  const QString name = T + "Prot_Viele.TXT";
  WriteStream stream;
  ASSERT_TRUE(stream.open(nullptr, name, true, true));
  const QString line = "Datensatz 1 Ein Datensatz mit der AVNR 4711 (Müller, Hans) ist bereits vorhanden.\r\n";
  const auto pieces = [&](int n) {
    test::LookupCount count;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(stream.reserve(nullptr, 2000));
      EXPECT_TRUE(stream.write(nullptr, line));
    }
    return count;
  };
  const auto few = pieces(20), many = pieces(120);
  EXPECT_EQ(many.opens() - few.opens(), 0) << few.opens() << " opens for 20 pieces, " << many.opens() << " for 120";
  EXPECT_LE(many.looks() - few.looks(), 100) << few.looks() << " looks for 20 pieces, " << many.looks() << " for 120";
  EXPECT_TRUE(stream.close());
  EXPECT_EQ(readFile(name).count("\r\n"), 140);
  EXPECT_TRUE(captions().isEmpty());
}

// A stream opened in a held folder makes its file new there (a name that
// stands is not taken) and writes it through its descriptor: the folder
// renamed and another one put under its old name change nothing for it.
TEST_F(Protocols, WriteStreamInAHeldFolderStaysWithItsFile) {
  ASSERT_TRUE(QDir().mkdir(T + "Lauf"));
  writeFile(T + "Lauf/steht.txt", "fremd");
  const os::Folder held = os::Folder::open(T + "Lauf");
  ASSERT_TRUE(held.valid());
  WriteStream taken;
  EXPECT_FALSE(taken.open(nullptr, held, "steht.txt"));
  EXPECT_EQ(readFile(T + "Lauf/steht.txt"), "fremd");
  test::boxes().clear();
  WriteStream stream;
  ASSERT_TRUE(stream.open(nullptr, held, "Prot.txt"));
  ASSERT_TRUE(stream.write(nullptr, "eins\r\n"));
  ASSERT_TRUE(QFile::rename(T + "Lauf", T + "Lauf_fertig"));
  ASSERT_TRUE(QDir().mkdir(T + "Lauf"));
  ASSERT_TRUE(stream.write(nullptr, "zwei\r\n"));
  ASSERT_TRUE(stream.close(nullptr));
  EXPECT_EQ(readFile(T + "Lauf_fertig/Prot.txt"), "eins\r\nzwei\r\n");
  EXPECT_TRUE(QDir(T + "Lauf").isEmpty());
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(Protocols, ReadStream) {
  writeFile(T + "leer.txt", "");
  EXPECT_EQ(READ_STREAM(nullptr, T + "leer.txt"), QString());
  EXPECT_TRUE(captions().isEmpty());
  writeFile(T + "a.txt", "abc\xe4");
  EXPECT_EQ(READ_STREAM(nullptr, T + "a.txt"), "abcä");
  EXPECT_EQ(READ_STREAM(nullptr, T + "a.txt", 2), "ab");
  EXPECT_EQ(READ_STREAM(nullptr, T + "nix.txt"), QString());
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Datei-Öffnungsfehler !\r\n" + T + "nix.txt\r\nDie angegebene Datei wurde nicht gefunden");
}

TEST_F(Protocols, BinaryRecordsAndLines) {
  EXPECT_EQ(BIN_CREATE(nullptr, T + "b.dat"), nullptr);  // skipped by default
  EXPECT_FALSE(QFile::exists(T + "b.dat"));
  BinHandle h = BIN_CREATE(nullptr, T + "b.dat", QString(), false);
  ASSERT_TRUE(h);
  EXPECT_TRUE(BIN_W(nullptr, h, "Zeile 1\r\n"));
  EXPECT_TRUE(BIN_W(nullptr, h, "Zeile 2\r\n\r\nZeile 4\r\n", 0, true));
  EXPECT_TRUE(BIN_W(nullptr, h, QString(char(26))));
  BIN_CLOSE(h);

  h = BIN_OPEN(nullptr, T + "b.dat", false);
  ASSERT_TRUE(h);
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), "Zeile 1");
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), "Zeile 2");
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), QString());  // the empty third line ends the input
  EXPECT_EQ(STRING_LES(nullptr, h, 4, 4), "Zeil");          // longer lines are cut ...
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), "e 4");         // ... and go on with the next call
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), QString());     // end-of-file character
  EXPECT_EQ(STRING_LES(nullptr, h, 80, 80), QString());     // end of file
  BIN_CLOSE(h);

  h = BIN_OPEN(nullptr, T + "b.dat");
  EXPECT_EQ(BIN_LES(nullptr, h, 5), "Zeile");
  EXPECT_EQ(BIN_LES(nullptr, h, 4), " 1\r\n");
  h = BIN_OPEN(nullptr, T + "b.dat");
  const QString all = BIN_LES(nullptr, h, 40);
  EXPECT_EQ(all.size(), 40);
  EXPECT_TRUE(all.endsWith("   "));  // a short read leaves blanks
  EXPECT_TRUE(captions().isEmpty());

  EXPECT_EQ(BIN_OPEN(nullptr, T + "nix.dat"), nullptr);
  EXPECT_TRUE(test::boxes().shown().last().text.startsWith("Datei-Öffnungs-Fehler !\r\n"));
}

TEST_F(Protocols, LongLinesAreCutAndGoOnWhateverTheirLineEnd) {
  struct Case { QByteArray bytes; int max; QStringList lines; } cases[] = {
      {"abcde\nxy\n", 4, {"abcd", "e", "xy", ""}},
      {"abcdef\n", 4, {"abcd", "ef", ""}},
      {"abcde\r\n", 4, {"abcd", "e", ""}},
      {"abcd\r\nxy\r\n", 4, {"abcd", "xy", ""}},
      {"abcd\nxy", 4, {"abcd", "xy", ""}},
      {"abcdefghi\n", 4, {"abcd", "efgh", "i", ""}},
  };
  for (const Case& c : cases) {
    writeFile(T + "l.txt", c.bytes);
    BinHandle h = BIN_OPEN(nullptr, T + "l.txt", false);
    ASSERT_TRUE(h);
    QStringList got;
    for (int i = 0; i < c.lines.size(); ++i) got << STRING_LES(nullptr, h, c.max);
    EXPECT_EQ(got, c.lines) << c.bytes.constData();
  }
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(Protocols, AMissingFolderIsReportedAsAMissingPathByEveryOpening) {
  const QString missing = T + "fehlt/x.txt";
  const QString path = "Der Pfad wurde nicht gefunden";
  EXPECT_EQ(READ_STREAM(nullptr, missing), QString());
  EXPECT_EQ(BIN_OPEN(nullptr, missing), nullptr);
  EXPECT_EQ(BIN_OPEN(nullptr, missing, false), nullptr);
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", missing));
  ASSERT_EQ(test::boxes().shown().size(), 4);
  for (const auto& shown : test::boxes().shown()) EXPECT_TRUE(shown.text.endsWith(path)) << shown.text.toStdString();
  test::boxes().clear();
  EXPECT_EQ(READ_STREAM(nullptr, T + "x.txt"), QString());
  EXPECT_EQ(BIN_OPEN(nullptr, T + "x.txt"), nullptr);
  for (const auto& shown : test::boxes().shown())
    EXPECT_TRUE(shown.text.endsWith("Die angegebene Datei wurde nicht gefunden")) << shown.text.toStdString();
}

TEST_F(Protocols, PlantedLinksAndFifosAreRefusedAndProtocolsStayGroupReadable) {
  writeFile(T + "victim/v.txt", "victim");
  ASSERT_EQ(::symlink(QFile::encodeName(T + "victim/v.txt").constData(), QFile::encodeName(T + "X").constData()), 0);
  BinHandle h = BIN_OPEN(nullptr, T + "X");
  EXPECT_EQ(h, nullptr);
  if (h) BIN_W(nullptr, h, "OVERWRITE");
  EXPECT_EQ(readFile(T + "victim/v.txt"), "victim");

  // A FIFO at the name: refused at once, never waited on.
  ASSERT_EQ(::mkfifo(QFile::encodeName(T + "Prot_Fifo.TXT").constData(), 0600), 0);
  std::atomic<bool> done {false}, freed {false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    freed = true;  // something hangs: a reader and a writer free it
    const int r = ::open(QFile::encodeName(T + "Prot_Fifo.TXT").constData(), O_RDONLY | O_NONBLOCK);
    const int w = ::open(QFile::encodeName(T + "Prot_Fifo.TXT").constData(), O_WRONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::close(r), ::close(w);
  });
  test::boxes().clear();
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", T + "Prot_Fifo.TXT"));
  EXPECT_FALSE(WRITE_STREAM(nullptr, "x", T + "Prot_Fifo.TXT", true, true));
  EXPECT_EQ(BIN_CREATE(nullptr, T + "Prot_Fifo.TXT", QString(), false), nullptr);
  EXPECT_EQ(READ_STREAM(nullptr, T + "Prot_Fifo.TXT"), QString());
  done = true;
  watchdog.join();
  EXPECT_FALSE(freed) << "a call hung on the FIFO";
  EXPECT_EQ(test::boxes().shown().size(), 4);

  // Protocols for colleagues: created 0664 under the umask 002.
  const mode_t previous = qv::os::setProcessUmask(002);
  const bool started = startProtocol(nullptr, T + "Prot_Gruppe.TXT", "Kopf");
  qv::os::setProcessUmask(previous);
  ASSERT_TRUE(started);
  EXPECT_EQ(QFileInfo(T + "Prot_Gruppe.TXT").permissions() & (QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::WriteGroup | QFile::ReadOther);
}

TEST_F(Protocols, RecordLengthErrorStopsTheLoop) {
  BinHandle h = BIN_CREATE(nullptr, T + "r.dat", QString(), false);
  const QString record = QString(64, 'a') + QString(56, 'b');
  G().GLABBRUCH = false;
  EXPECT_FALSE(BIN_W(nullptr, h, record, 100));
  EXPECT_TRUE(G().GLABBRUCH);
  BIN_CLOSE(h);
  EXPECT_EQ(readFile(T + "r.dat").size(), 120);  // written whole
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Satz-Längen-Fehler\r\n" + QString(64, 'a') + "\r\n" + QString(56, 'b') + "\r\n120 Bytes");
  G().GLABBRUCH = false;
  EXPECT_FALSE(BIN_W(nullptr, nullptr, "x"));
  EXPECT_TRUE(G().GLABBRUCH);
  EXPECT_TRUE(test::boxes().shown().last().text.startsWith("Schreib-Fehler in Binär-Datei !\r\n"));
}

TEST_F(Protocols, DeleteTemporaryFiles) {
  // Nothing there (a lone service file does not count).
  writeFile(T + "Serv_1.txt", "s");
  DELTEMPS(nullptr);
  ASSERT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_EQ(test::boxes().shown()[0].text, "keine temporären Dateien im Ordner\r\n" + T + "\r\nvorhanden.");

  // Only result files: one question, protocols go with them.
  test::boxes().clear();
  writeFile(T + "Ergebnis_1.csv", "e");
  writeFile(T + "ERGEBNIS_2.CSV", "e");
  writeFile(T + "andere.csv", "a");
  DELTEMPS(nullptr);  // the scripted default answers Yes
  EXPECT_EQ(captions(), QStringList{"Temporäre Ergebnis-CSV-Dateien löschen"});
  EXPECT_FALSE(QFile::exists(T + "Ergebnis_1.csv"));
  EXPECT_FALSE(QFile::exists(T + "ERGEBNIS_2.CSV"));
  EXPECT_TRUE(QFile::exists(T + "andere.csv"));
  EXPECT_TRUE(QFile::exists(T + "Serv_1.txt"));

  // Protocols: No keeps them, Yes deletes them and the service files.
  test::boxes().clear();
  writeFile(T + "Prot_Plaus_20250301_070509.TXT", "p");
  test::boxes().answer(desktop::No);
  DELTEMPS(nullptr);
  EXPECT_TRUE(QFile::exists(T + "Prot_Plaus_20250301_070509.TXT"));
  test::boxes().answer(desktop::Yes);
  DELTEMPS(nullptr);
  EXPECT_FALSE(QFile::exists(T + "Prot_Plaus_20250301_070509.TXT"));
  EXPECT_FALSE(QFile::exists(T + "Serv_1.txt"));
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Möchten Sie alle im Verzeichnis\r\n" + T + "\r\ntemporär erstellten Protokoll-TXT-Dateien löschen ?");
}

namespace {
using WriteBudget = test::FullDiskAfter;
} // namespace

// A protocol piece that does not fit on the disk: the protocol keeps the
// pieces before it and ends with a mark, or (where even the mark does not
// fit) is removed; never does it stop mid-line as if it were whole. The box
// names the full disk, later pieces are refused until the file is made anew.
TEST_F(Protocols, APieceThatFillsTheDiskEndsTheProtocolMarkedOrRemoved) {
  const QString file = T + "Prot_ODAV_EXP_x.TXT";
  const QString full = "Die Datei " + file + " kann nicht geschrieben werden (der Datenträger ist voll).";
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "WriteStream" : "WRITE_STREAM");
    QFile::remove(file);  // a new protocol, not one over an older file of its name
    test::boxes().clear();
    WriteStream s;
    ASSERT_TRUE(s.open(nullptr, file, true, true));
    const auto write = [&](const QString& text) { return stream ? s.write(nullptr, text) : WRITE_STREAM(nullptr, text, file); };
    ASSERT_TRUE(write("Kopf\r\n"));
    EXPECT_TRUE(protocolFailure(file).isEmpty());
    {
      // Room for part of the piece only: the rest would be cut mid-line.
      WriteBudget budget(10);
      EXPECT_FALSE(write("Schmidt, Anna | 1234567 | Übergabe - OK\r\n"));
    }
    // Cut back to the pieces before it; the disk gave no room for the mark
    // when the protocol began (the budget came later, as on a file system
    // that keeps no room ahead) and the cut gives back too little, so the
    // file is gone.
    EXPECT_FALSE(QFileInfo::exists(file));
    ASSERT_EQ(captions(), QStringList{"Fehler"});
    EXPECT_EQ(test::boxes().shown()[0].text, "Die Anzahl der geschriebenen Bytes ist fehlerhaft !\r\n" + full);
    EXPECT_EQ(lastWriteFailure(), full);
    EXPECT_EQ(protocolFailure(file), full);
    EXPECT_TRUE(protocolFailedBox(nullptr, file));
    EXPECT_EQ(test::boxes().shown().back().text,
              "Der Vorgang ist nicht vollständig protokolliert: " + full + "\r\nDas Protokoll ist unvollständig.");
    // A later piece would make a protocol with a gap: refused, without a further box.
    test::boxes().clear();
    EXPECT_FALSE(write("Summe\r\n"));
    EXPECT_FALSE(WRITE_STREAM(nullptr, "Summe\r\n", file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(test::boxes().shown().isEmpty());
    // Made anew, it is a protocol like any other.
    ASSERT_TRUE(WRITE_STREAM(nullptr, "neu\r\n", file, true, true));
    EXPECT_TRUE(protocolFailure(file).isEmpty());
    EXPECT_FALSE(protocolFailedBox(nullptr, file));
    ASSERT_TRUE(WRITE_STREAM(nullptr, "weiter\r\n", file));
    EXPECT_EQ(readFile(file), "neu\r\nweiter\r\n");
  }
}

// Where the mark fits (a real disk gives back what was cut), the protocol
// keeps its whole pieces and says at its end that it is incomplete.
TEST_F(Protocols, TheMarkNamesTheFullDiskAfterTheLastWholePiece) {
  const QString file = T + "Prot_CSV_IMP_x.txt";
  WriteStream s;
  ASSERT_TRUE(s.open(nullptr, file, true, true));
  ASSERT_TRUE(s.write(nullptr, "Kopf\r\n"));
  {
    // The piece is larger than the room, the mark is not (the room of the
    // cut-back piece comes back, as on a disk).
    WriteBudget budget(80);
    EXPECT_FALSE(s.write(nullptr, QString(200, u'x') + "\r\n"));
  }
  EXPECT_EQ(base::decode(readFile(file), base::CodePage::Ansi1252),
            "Kopf\r\n\r\n*** Protokoll unvollständig: der Datenträger ist voll ***\r\n");
  EXPECT_FALSE(s.write(nullptr, "mehr\r\n"));
  EXPECT_FALSE(s.close(nullptr));
}

namespace {
// Another program's file eats what is left of the disk (a table growing
// under an import, say): written until the disk is full.
void fillTheDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const QByteArray block(64, 'x');
  while (os::writeAll(fd, block)) {
  }
  ::close(fd);
}
} // namespace

// The room for the mark is kept from the protocol's start on: when another
// file has taken every byte of the disk and the next piece fails with nothing
// to give back, the protocol still ends with its whole pieces and the mark,
// and is not removed.
TEST_F(Protocols, TheMarkFitsWhenAnotherFileHasFilledTheDisk) {
  const QString file = T + "Prot_CSV_IMP_y.txt";
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "WriteStream" : "WRITE_STREAM");
    QFile::remove(file);
    test::boxes().clear();
    {
      WriteBudget budget(4096);
      WriteStream s;
      ASSERT_TRUE(stream ? s.open(nullptr, file, true, true) && s.write(nullptr, "Kopf\r\n")
                         : WRITE_STREAM(nullptr, "Kopf\r\n", file, true, true));
      fillTheDisk(T + "andere.dbf");
      EXPECT_FALSE(stream ? s.write(nullptr, "Satz 1\r\n") : WRITE_STREAM(nullptr, "Satz 1\r\n", file));
    }
    EXPECT_EQ(base::decode(readFile(file), base::CodePage::Ansi1252),
              "Kopf\r\n\r\n*** Protokoll unvollständig: der Datenträger ist voll ***\r\n");
    EXPECT_EQ(protocolFailure(file), "Die Datei " + file + " kann nicht geschrieben werden (der Datenträger ist voll).");
    QFile::remove(T + "andere.dbf");
  }
}

// A protocol made anew under the name of an older one: the older file stays
// whole until the new one is closed whole, then the new one takes the name.
// A new one that fails leaves the older one alone and stands beside it, with
// its mark, under a name that says so; the failure's sentence names it.
TEST_F(Protocols, AnOlderProtocolOfTheNameStaysUntilTheNewOneIsWhole) {
  const QString file = T + "Prot_Plaus_20261210_233812.TXT";
  const QString incomplete = T + "Prot_Plaus_20261210_233812_unvollständig.TXT";
  test::writeFile(file, "alt\r\n");
  {
    WriteStream s;
    ASSERT_TRUE(s.open(nullptr, file, true, true));
    ASSERT_TRUE(s.write(nullptr, "neu\r\n"));
    EXPECT_EQ(readFile(file), "alt\r\n");  // still the older one while the new one is written
    EXPECT_TRUE(s.close(nullptr));
  }
  EXPECT_EQ(readFile(file), "neu\r\n");
  EXPECT_EQ(QDir(T).entryList(QDir::Files | QDir::Hidden), QStringList{"Prot_Plaus_20261210_233812.TXT"});

  test::boxes().clear();
  {
    WriteBudget budget(4096);
    WriteStream s;
    ASSERT_TRUE(s.open(nullptr, file, true, true));
    ASSERT_TRUE(s.write(nullptr, "Kopf\r\n"));
    fillTheDisk(T + "andere.dbf");
    EXPECT_FALSE(s.write(nullptr, "Satz 1\r\n"));
    EXPECT_FALSE(s.close(nullptr));
  }
  QFile::remove(T + "andere.dbf");
  EXPECT_EQ(readFile(file), "neu\r\n");
  EXPECT_EQ(base::decode(readFile(incomplete), base::CodePage::Ansi1252),
            "Kopf\r\n\r\n*** Protokoll unvollständig: der Datenträger ist voll ***\r\n");
  const QString why = "Die Datei " + incomplete + " kann nicht geschrieben werden (der Datenträger ist voll).";
  EXPECT_EQ(protocolFailure(file), why);
  ASSERT_EQ(captions(), QStringList{"Fehler"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Anzahl der geschriebenen Bytes ist fehlerhaft !\r\n" + why);
  EXPECT_EQ(QDir(T).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"Prot_Plaus_20261210_233812.TXT", "Prot_Plaus_20261210_233812_unvollständig.TXT"}));

  // No room even for the new protocol's start: the older file is untouched,
  // nothing new is left.
  test::boxes().clear();
  {
    WriteBudget budget(0);
    WriteStream s;
    EXPECT_FALSE(s.open(nullptr, file, true, true) && s.write(nullptr, "Kopf\r\n"));
  }
  EXPECT_EQ(readFile(file), "neu\r\n");
  EXPECT_EQ(QDir(T).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A new protocol written beside an older one of its name is left as
// "<name>.~xxxxxx" when its run is killed before it takes the name: the next
// start removes such files that the user's record proves his killed runs'
// (recorded when they were made), and only those no run still writes, and
// only of that exact form; a file of that form the record does not prove
// stays, the user's own or not.
TEST_F(Protocols, TheNextStartRemovesTheProtocolsKilledRunsLeftBesideTheirNames) {
  writeFile(T + "Prot_Y.TXT", "alt");
  WriteStream live;
  ASSERT_TRUE(live.open(nullptr, T + "Prot_Y.TXT", true, true));
  ASSERT_TRUE(live.write(nullptr, "neu"));
  QStringList besideLive = QDir(T).entryList({"Prot_Y.TXT.~*"}, QDir::Files);
  ASSERT_EQ(besideLive.size(), 1);

  const QStringList killed{"Prot_Dat_IMP_20250301_070509.TXT.~0a1b2c", "Prot_CSV_IMP_20250301_070509_T1.txt.~ffffff"};
  const QStringList others{"Prot_X.TXT.~0A1B2C", "Prot_X.TXT.~12345", "Prot_X.TXT.~12345g", "Notiz.doc.~123456",
                           "Prot_X.TXT.bak", "Prot_X.TXT", "Prot_Z.TXT.~abcdef"};
  for (const QString& f : killed + others) writeFile(T + f, "Rest");
  // Every name but the unrecorded Prot_Z in the record of a killed run.
  ASSERT_EQ(test::inChild([&] {
              auto* work = new os::OwnWork;  // never destroyed: the record stays
              for (const QString& f : killed + others.mid(0, others.size() - 1))
                if (!work->add(T + f)) return 1;
              return 0;
            }),
            0);

  QStringList removed = removeStoppedProtocols(T);
  removed.sort();
  QStringList expected = killed;
  expected.sort();
  EXPECT_EQ(removed, expected);
  for (const QString& f : killed) EXPECT_FALSE(QFile::exists(T + f)) << f.toStdString();
  for (const QString& f : others + besideLive) EXPECT_TRUE(QFile::exists(T + f)) << f.toStdString();

  // The live run goes on and its protocol takes the name whole.
  ASSERT_TRUE(live.write(nullptr, " und fertig"));
  ASSERT_TRUE(live.close(nullptr));
  EXPECT_EQ(readFile(T + "Prot_Y.TXT"), "neu und fertig");
  EXPECT_TRUE(QDir(T).entryList({"Prot_Y.TXT.~*"}, QDir::Files).isEmpty());
}

// A new protocol over an older one of its name is announced in the run's
// record before it is made beside it: a run killed right after that create
// leaves a name the next start proves and removes; the older file stays.
TEST_F(Protocols, AProtocolKilledRightAfterItsCreateLeavesNothingAfterTheNextStart) {
  writeFile(T + "Prot_K.TXT", "alt");
  ASSERT_EQ(test::inChild([&] {
              os::detail::setAfterWorkingNameMadeForTests([](const char*) { ::_exit(7); });
              WriteStream stream;
              stream.open(nullptr, T + "Prot_K.TXT", true, true);
              return 0;
            }),
            7);
  ASSERT_EQ(QDir(T).entryList({"Prot_K.TXT.~*"}, QDir::Files).size(), 1);
  EXPECT_EQ(removeStoppedProtocols(T).size(), 1);
  EXPECT_TRUE(QDir(T).entryList({"Prot_K.TXT.~*"}, QDir::Files).isEmpty());
  EXPECT_EQ(readFile(T + "Prot_K.TXT"), "alt");
}
