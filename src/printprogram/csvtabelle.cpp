#include "printprogram/csvtabelle.h"

#include "settings/messages.h"
#include "settings/protocol.h"

#include <QDir>
#include <QFileInfo>

namespace qv::druck {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QString escapeFeld(QString text) {
  for (QChar& c : text)
    if (c == u';' || c == u'\r' || c == u'\n') c = u' ';
  return text;
}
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
    return {avnr + u';' + name + u';' + k.period + u';' + regelung + u';' + wiederholungsText(k.WH, art),
            QStringLiteral("Anforderung;Prüfer1;Prüfer2;Prüfer3;Summe;Faktor1;err.Punkte;Höchstp.F1;Faktor2;"
                           "Punkte;Höchstp.F2;%Punkte;Note;Notentext;NW")};
  return {escapeFeld(name) + u';' + escapeFeld(k.period) + u';' + regelung + u';' + wiederholungsText(k.WH, art) +
              QStringLiteral(";AV-NR. ") + escapeFeld(avnr),
          QStringLiteral("Anforderung;Prüfer1;Prüfer2;Prüfer3")};
}

QStringList csvZeilen(CSVART art, const ERGEBNIS& R, bool lPart2) {
  QStringList out;
  for (int r = 1; r <= ERGEBNIS::kRows; ++r) {
    if (art == CSVART::Tabelle) {
      QStringList cells;
      for (int c = 1; c <= ERGEBNIS::kColumns; ++c) cells << R(r, c);
      out << cells.join(u';');
      continue;
    }
    if (lPart2 && QStringLiteral("03,10,11,12,13").contains(QString::number(r).rightJustified(2, u'0'))) continue;
    QString line;
    for (int c = 1; c <= 4; ++c) line += escapeFeld(R(r, c)) + u';';
    out << line;
  }
  return out;
}

QString CSVTABELLE::dateiname(const QString& folder, const QDateTime& now) {
  const QString stamm = QStringLiteral("Prot_HoleNSDaten_") + now.toString(QStringLiteral("yyyyMMdd")) + u'_' +
                        now.toString(QStringLiteral("HH_mm_ss"));
  const QDir dir(folder);
  QString name = stamm + QStringLiteral(".csv");
  for (int i = 2; QFileInfo::exists(dir.filePath(name)); ++i) name = stamm + u'_' + QString::number(i) + ".csv";
  return dir.filePath(name);
}

bool CSVTABELLE::anlegen(desktop::Window* owner, const QString& folder, const QDateTime& now) {
  pfad_ = dateiname(folder, now);
  if (datei_.open(owner, pfad_, true, true)) return true;
  INFOBOX(owner, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !"));
  return false;
}

bool CSVTABELLE::schreibe(desktop::Window* owner, const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + kCrLf;
  if (datei_.write(owner, text)) return true;
  INFOBOX(owner, QStringLiteral("Fehler"), QStringLiteral("Kann nicht in die Protokolldatei schreiben !"));
  return false;
}

} // namespace qv::druck
