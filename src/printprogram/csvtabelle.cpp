#include "printprogram/csvtabelle.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "platform/base/codepage.h"
#include "settings/messages.h"
#include "settings/protocol.h"
#include "settings/strings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace qv::druck {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A number as the record computation writes it ("-1,50", "60,00"): a spreadsheet
// reads it as a number, never as a formula, so it keeps its sign.
bool istZahl(const QString& text) {
  static const QRegularExpression zahl(QStringLiteral("^[+-]?[0-9]+(,[0-9]+)?$"));
  return zahl.match(text).hasMatch();
}

// A ";", a line break or another control character but tab becomes a blank
// (as oneLineText), so no text can add a column or a line.
QString ohneTrenner(QString text) {
  const auto trenner = [](QChar c) { return c == u';' || (c != u'\t' && isControlCharacter(c)); };
  if (std::any_of(text.cbegin(), text.cend(), trenner)) std::replace_if(text.begin(), text.end(), trenner, QChar(u' '));
  return text;
}

// One field of either kind, never quoted: without separators, and a text that a
// spreadsheet would run as a formula (leading =, +, -, @ or tab) or read as a
// quoted field (leading double quote) gets an apostrophe before it. Only in a
// number column does a signed number stay as it is; in a name column "-2" is
// a text.
QString escapeFeld(QString text, bool zahlenSpalte = false) {
  text = ohneTrenner(text);
  if (!text.isEmpty() && QStringLiteral("=+-@\t\"").contains(text[0]) && !(zahlenSpalte && istZahl(text)))
    text.prepend(u'\'');
  return text;
}

// The columns of the result table that hold numbers: the examiners' points to
// the grade (2 to 13); the requirement, the grade text and the mark are texts.
bool zahlenSpalte(int column) { return column >= 2 && column <= 13; }
} // namespace

QString regelungsText(bool lNeu, bool lItBeruf) {
  if (lNeu) return QStringLiteral("VO2008");
  return lItBeruf ? QStringLiteral("VO1999") : QStringLiteral("VO2003");
}

QString wiederholungsText(const QString& WH, CSVART art) {
  const QString wh = WH.trimmed();
  if (wh.isEmpty()) return QString();
  const QString mitte = art == CSVART::Tabelle ? QStringLiteral(".Wiederholung T") : QStringLiteral(".Wdhlg T");
  return wh.right(1) + mitte + wh.left(1);
}

QStringList csvKopf(CSVART art, const CSVKOPF& k, const QString& regelung) {
  const QString avnr = k.AVNR.trimmed(), name = k.NAME.trimmed();
  if (art == CSVART::Tabelle)
    return {escapeFeld(avnr) + u';' + escapeFeld(name) + u';' + escapeFeld(k.period) + u';' + regelung + u';' +
                escapeFeld(wiederholungsText(k.WH, art)),
            QStringLiteral("Anforderung;Prüfer1;Prüfer2;Prüfer3;Summe;Faktor1;err.Punkte;Höchstp.F1;Faktor2;"
                           "Punkte;Höchstp.F2;%Punkte;Note;Notentext;NW")};
  return {escapeFeld(name) + u';' + escapeFeld(k.period) + u';' + regelung + u';' + escapeFeld(wiederholungsText(k.WH, art)) +
              QStringLiteral(";AV-NR. ") + ohneTrenner(avnr),
          QStringLiteral("Anforderung;Prüfer1;Prüfer2;Prüfer3")};
}

QStringList csvZeilen(CSVART art, const ERGEBNIS& R, bool lPart2) {
  QStringList out;
  for (int r = 1; r <= ERGEBNIS::kRows; ++r) {
    if (art == CSVART::Tabelle) {
      QStringList cells;
      for (int c = 1; c <= ERGEBNIS::kColumns; ++c) cells << escapeFeld(R(r, c), zahlenSpalte(c));
      out << cells.join(u';');
      continue;
    }
    if (lPart2 && QStringLiteral("03,10,11,12,13").contains(QString::number(r).rightJustified(2, u'0'))) continue;
    QString line;
    for (int c = 1; c <= 4; ++c) line += escapeFeld(R(r, c), zahlenSpalte(c)) + u';';
    out << line;
  }
  return out;
}

QString CSVTABELLE::dateiname(const QString& folder, const QDateTime& now) {
  const QString stamm = QStringLiteral("Prot_HoleNSDaten_") + now.toString(QStringLiteral("yyyyMMdd")) + u'_' +
                        now.toString(QStringLiteral("HH_mm_ss"));
  QString name = stamm + QStringLiteral(".csv");
  const auto taken = [&](const QString& n) {
    return os::pathExists(QDir(folder).filePath(n)) || os::OutputFile::inProgress(QDir(folder).filePath(n));
  };
  for (int i = 2; taken(name); ++i) name = stamm + u'_' + QString::number(i) + ".csv";
  return QDir(folder).filePath(name);
}

bool CSVTABELLE::anlegen(desktop::Window* owner, const QString& folder, const QDateTime& now) {
  pfad_ = dateiname(folder, now);
  if (datei_.open(pfad_)) return true;
  INFOBOX(owner, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !") + kCrLf + datei_.error());
  return false;
}

namespace {
void schreibfehler(desktop::Window* owner, const os::OutputFile& datei) {
  INFOBOX(owner, QStringLiteral("Fehler"),
          QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + kCrLf + datei.error() + kCrLf +
              QStringLiteral("Die Datei wurde nicht erstellt."));
}
} // namespace

bool CSVTABELLE::schreibe(desktop::Window* owner, const QStringList& lines) {
  if (datei_.failed()) return false;  // reported when it failed
  QString text;
  for (const QString& l : lines) text += l + kCrLf;
  if (datei_.write(base::encode(text, base::CodePage::Ansi1252))) return true;
  schreibfehler(owner, datei_);
  return false;
}

bool CSVTABELLE::abschliessen(desktop::Window* owner) {
  if (datei_.failed()) return false;  // reported when it failed
  if (!datei_.isOpen()) return true;
  if (datei_.commit()) return true;
  schreibfehler(owner, datei_);
  return false;
}

} // namespace qv::druck
