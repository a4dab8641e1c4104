#include "interfaces/odavimport.h"

#include "interfaces/exchange_wnd.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"

#include <algorithm>

namespace qv::odav {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// One line of the file: blanks at its end removed.
QString lineText(QByteArrayView bytes) {
  qsizetype end = bytes.size();
  if (end > 0 && bytes[end - 1] == '\r') --end;
  while (end > 0 && bytes[end - 1] == ' ') --end;
  QByteArray b(bytes.data(), end);
  if (b.size() == 1 && b[0] == char(26)) b.clear();  // the end-of-file mark reads as an empty line
  b.replace("\r\n", "");
  return base::decode(b, base::CodePage::Ansi1252);
}
} // namespace

QString badLineText() {
  return QStringLiteral("Die Anzahl der notwendigen Felder ist kleiner 74 !\r\nDer Einlese-Vorgang wird abgebrochen / beendet.");
}

AzubiRead readAzubi(const QByteArray& bytes, const std::function<bool()>& cancelled) {
  AzubiRead r;
  if (bytes.isEmpty()) {
    // An empty file reads as one empty line: a header of one field.
    r.headerFields = 1;
    r.badLine = true;
    return r;
  }
  qsizetype pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    if (!first && cancelled && cancelled()) break;
    qsizetype nl = bytes.indexOf('\n', pos);
    const qsizetype end = nl < 0 ? bytes.size() : nl;
    const QByteArrayView raw(bytes.constData() + pos, end - pos);
    pos = nl < 0 ? bytes.size() : nl + 1;
    const qsizetype length = raw.size() - (raw.endsWith('\r') ? 1 : 0);
    const QString line = length > Azubi::kMaxLine ? QString() : lineText(raw);
    const int fields = length > Azubi::kMaxLine ? 0 : int(line.count(u';')) + 1;
    if (first) {
      first = false;
      r.headerFields = length > Azubi::kMaxLine ? 0 : fields;
      if (r.headerFields != Azubi::kFields) {
        r.badLine = true;
        return r;
      }
      continue;
    }
    if (length > Azubi::kMaxLine || fields != Azubi::kFields) {
      r.badLine = true;
      break;
    }
    r.rows.append(line.split(u';'));
  }
  return r;
}

QString field(const QStringList& row, int pos) { return pos >= 1 && pos <= row.size() ? row.at(pos - 1) : QString(); }

QDate azubiDate(const QString& text) {
  if (text.size() < 5) return QDate();
  bool okD = false, okM = false, okY = false;
  const int d = text.left(2).toInt(&okD), m = text.mid(2, 2).toInt(&okM), y = text.mid(4).toInt(&okY);
  if (!okD || !okM || !okY) return QDate();
  const QDate date(y, m, d);
  return date.isValid() ? date : QDate();
}

QString padNumber(qint64 number, int digits) { return QString::number(number).rightJustified(digits, u'0'); }

QString recordKey(const QStringList& row, int n, int digits) {
  const QString av = field(row, Azubi::AVNR);
  if (av.size() == Azubi::kKeyLength) return av;
  return field(row, Azubi::BETRNR) + u'_' + padNumber(n, digits);
}

namespace {

// The row with every control character in its fields turned into a blank (a
// text field holds no NUL: other dBASE readers end the text there; a line
// break would break the lines of lists and exports); *fields names the table
// fields concerned, or the positions of fields not taken over, *kinds the
// kinds of characters replaced.
QStringList withoutControls(const QStringList& row, QStringList* fields, QStringList* kinds) {
  static const std::pair<int, const char*> kTaken[] = {{Azubi::AVNR, "AVNR"},   {Azubi::BETRNR, "BETRNR"},
                                                       {Azubi::NAME, "NAME"},   {Azubi::STRASSE, "STRASSE"},
                                                       {Azubi::ORT, "ORT"},     {Azubi::PLZ, "PLZ"}};
  QStringList out = row;
  for (int i = 0; i < out.size(); ++i) {
    if (blankControls(out[i], false, kinds) == 0) continue;
    QString name = QStringLiteral("Feld %1").arg(i + 1);
    for (const auto& [pos, field] : kTaken)
      if (pos == i + 1) name = QLatin1String(field);
    *fields << name;
  }
  return out;
}

// Writes the row's fields into the current record (locked by the caller).
void writeRow(xbase::Table& t, const QStringList& row, int n, const QString& key, const OdavImportOptions& o) {
  const QString name = field(row, Azubi::NAME);
  t.putString(QStringLiteral("AVNR"), key);
  t.putString(QStringLiteral("BETRNR"), field(row, Azubi::BETRNR));
  t.putDate(QStringLiteral("GEBDATUM"), azubiDate(field(row, Azubi::GEBDATUM)));
  t.putString(QStringLiteral("NAME"), o.turnNames ? DREHNAME(name) : name);
  t.putString(QStringLiteral("STRASSE"), field(row, Azubi::STRASSE));
  t.putString(QStringLiteral("ORT"), field(row, Azubi::ORT));
  t.putString(QStringLiteral("ANREDE"), field(row, Azubi::ANREDE) == QLatin1String("1") ? QStringLiteral("Herr")
                                                                                          : QStringLiteral("Frau"));
  t.putDate(QStringLiteral("LZ1DATUM"), azubiDate(field(row, Azubi::LZ1DATUM)));
  t.putDate(QStringLiteral("LZ2DATUM"), azubiDate(field(row, Azubi::LZ2DATUM)));
  t.putString(QStringLiteral("PLZ"), field(row, Azubi::PLZ));
  t.putDate(QStringLiteral("DATUM"), base::today());
  t.putString(QStringLiteral("JAHR"), o.period1);
  t.putString(QStringLiteral("JAHR_G"), o.period2);
  if (o.autoNumbers) {
    // Zeros beyond the field's width would push the number out of it.
    const int pnr = t.fieldIndex(QStringLiteral("PNR"));
    const int width = pnr >= 0 ? t.fieldDef(pnr).length : o.digits;
    const QString number = padNumber(o.start + n - 1, std::min(o.digits, width));
    t.putString(QStringLiteral("PNR"), number);
    if (o.samePart2) t.putString(QStringLiteral("PNR_G"), number);
  }
  t.putString(QStringLiteral("BERUF"), o.trade);
  t.putLogical(QStringLiteral("VNEU"), true);
}

} // namespace

OdavImportResult odavImport(desktop::Window* owner, xbase::Table& t, const QVector<QStringList>& rows,
                            const OdavImportOptions& o, const QString& protocolFile,
                            const std::function<bool()>& cancelled) {
  OdavImportResult res;
  const QDateTime started = base::now();
  const QString head = QStringLiteral("Protokoll zum ODAV-Import") + kCrLf + started.toString(QStringLiteral("dd.MM.yyyy")) +
                       QStringLiteral(" Zeit:") + started.toString(QStringLiteral("HH:mm:ss")) + kCrLf +
                       QString::number(rows.size()) + QStringLiteral(" Prüflinge einlesebereit.") + kCrLf + kCrLf;
  // The protocol exists before anything is written; without it nothing is.
  WriteStream out;
  if (!out.open(owner, protocolFile, true, true) || !out.write(owner, head)) return res;
  res.protocolMade = true;
  bool complete = true;
  const auto protocol = [&](const QString& line) { complete = out.write(owner, line) && complete; };

  QWidget* box = desktop::widgetOf(owner);
  t.setOrder(QStringLiteral("INAVNR"));
  const int avnrWidth = t.fieldIndex(QStringLiteral("AVNR")) >= 0 ? t.fieldDef(t.fieldIndex(QStringLiteral("AVNR"))).length : 30;
  const QString stamp = started.toString(QStringLiteral("yyyyMMdd_HHmmss_"));
  int n = 1;
  for (; n <= rows.size(); ++n) {
    if (cancelled && cancelled()) {
      res.cancelled = true;
      break;
    }
    QStringList nulFields, kinds;
    const QStringList row = withoutControls(rows[n - 1], &nulFields, &kinds);
    if (!nulFields.isEmpty())
      protocol(QStringLiteral("Satz >") + QString::number(n) + QStringLiteral("<: ") + kinds.join(u'/') +
               QStringLiteral("-Zeichen in ") + nulFields.join(QStringLiteral(", ")) +
               QStringLiteral(" durch Leerzeichen ersetzt.") + kCrLf);
    if (field(row, Azubi::BETRNR).isEmpty() || exchange::leadingNumber(field(row, Azubi::BETRNR)) == 0 ||
        field(row, Azubi::NAME).isEmpty()) {
      protocol(QStringLiteral("Fehlerhafte Daten im Satz >") + QString::number(n) + QStringLiteral("<. Daten nicht übernommen !") + kCrLf);
      continue;
    }
    const QString key = recordKey(row, n, o.digits);
    // The whole key: 123_07 does not find 123_070.
    const bool found = t.seek(key.leftJustified(avnrWidth)) && t.found();
    if (found) {
      const int answer = desktop::interaction().message(
          box, QStringLiteral("Anfrage"),
          QStringLiteral("Ein Prüfling mit Ausbildungsvertragsnummer >") + key + QStringLiteral("< ist bereits vorhanden!") + kCrLf +
              QStringLiteral("Sie haben die Wahl, die vorhandenen Werte") + kCrLf + QStringLiteral("zu überschreiben (JA),") + kCrLf +
              QStringLiteral("den Vorgang zu überspringen (NEIN),") + kCrLf +
              QStringLiteral("oder den gesamten Einlese-Vorgang abzubrechen.") + kCrLf,
          desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
      if (answer == desktop::No) {
        ++res.skipped;
        continue;
      }
      if (answer != desktop::Yes) {
        G().GLABBRUCH = true;
        res.cancelled = true;
        break;
      }
      if (!LOCK(owner, &t, QStringLiteral("R"))) {
        ++res.refused;
        protocol(QStringLiteral("Satz >") + QString::number(n) + QStringLiteral("<: Prüfling mit Ausb.VertragNr. > ") + key +
                 QStringLiteral(" ist gesperrt. Daten nicht übernommen !") + kCrLf);
        continue;
      }
      // The row's fields reach the stored record in one write.
      const bool stored = t.updateWith([&](xbase::Table& r) {
        writeRow(r, row, n, key, o);
        return true;
      });
      t.unlock();
      if (!stored) {
        ++res.refused;
        protocol(QStringLiteral("Satz >") + QString::number(n) + QStringLiteral("<: Prüfling mit Ausb.VertragNr. > ") + key +
                 QStringLiteral(" konnte nicht geschrieben werden: ") + t.lastError() + kCrLf);
        continue;
      }
      ++res.written;
      protocol(QStringLiteral("Daten zu Prüfling mit Ausb.VertragNr. > ") + t.getString(QStringLiteral("AVNR")).trimmed() +
               QStringLiteral(" überschrieben: ") + kCrLf);
      continue;
    }
    // A new record is filled whole in memory and appended with its keys
    // under the file lock: no run leaves an empty or half-filled record, and
    // a refused append writes nothing.
    const bool appended = LOCK(owner, &t, QStringLiteral("F")) && t.appendWith([&](xbase::Table& r) {
      r.putString(QStringLiteral("PERSNR"), QStringLiteral("O") + key + QStringLiteral("_000"));
      r.putNumber(QStringLiteral("VRECNO"), 0);
      r.putString(QStringLiteral("TINDEX"), stamp + padNumber(n, 6) + QStringLiteral("_00"));
      writeRow(r, row, n, key, o);
      return true;
    });
    t.unlock();
    if (!appended) {
      ++res.refused;
      protocol(QStringLiteral("Satz >") + QString::number(n) + QStringLiteral("<: neuer Satz konnte nicht angehängt werden. Daten nicht übernommen !") +
               kCrLf);
      continue;
    }
    ++res.created;
    ++res.written;
    desktop::pumpEvents();
    protocol(QStringLiteral("AVNummer nicht im Datenbestand gefunden, neuer Satz angehangen !") + kCrLf);
    protocol(QStringLiteral("Daten zu Prüfling mit Ausb.VertragNr. > ") + t.getString(QStringLiteral("AVNR")).trimmed() +
             QStringLiteral(" geschrieben: ") + kCrLf);
  }
  res.rowsDone = n - 1;
  QString sum = kCrLf + QStringLiteral("Ende ! Daten von ") + QString::number(res.rowsDone) + QStringLiteral(" Prüfling/en importiert.") + kCrLf;
  if (res.skipped > 0) sum += QString::number(res.skipped) + QStringLiteral(" Datensätze übersprungen.") + kCrLf;
  if (res.refused > 0) sum += QString::number(res.refused) + QStringLiteral(" Datensätze wegen Sperre nicht geschrieben.") + kCrLf;
  sum += QString::number(res.written) + QStringLiteral(" Datensätze geschrieben.") + kCrLf;
  sum += QString::number(res.created) + QStringLiteral(" Datensätze neu erzeugt.") + kCrLf;
  if (res.cancelled || G().GLABBRUCH) sum += kCrLf + QStringLiteral("Vorgang vom Benutzer abgebrochen!") + kCrLf;
  protocol(sum);
  res.protocolComplete = complete;
  return res;
}

} // namespace qv::odav
