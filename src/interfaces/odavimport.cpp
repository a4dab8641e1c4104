#include "interfaces/odavimport.h"

#include "interfaces/exchange_wnd.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"

#include <QFile>

#include <algorithm>
#include <new>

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

namespace {

// The fields the import reads (1-based positions).
bool taken(int pos) {
  switch (pos) {
  case Azubi::AVNR: case Azubi::BETRNR: case Azubi::GEBDATUM: case Azubi::NAME: case Azubi::STRASSE:
  case Azubi::ORT: case Azubi::ANREDE: case Azubi::LZ1DATUM: case Azubi::LZ2DATUM: case Azubi::PLZ: return true;
  default: return false;
  }
}

// The next line of a file: false at its end; *tooLong when it is longer than
// any line the reading takes (its bytes are then not all in *raw).
using NextLine = std::function<bool(QByteArrayView* raw, bool* tooLong)>;

void readLines(const NextLine& next, const std::function<bool()>& cancelled, AzubiRead& r) {
  bool first = true;
  QByteArrayView raw;
  bool tooLong = false;
  for (;;) {
    if (!first && cancelled && cancelled()) break;
    if (!next(&raw, &tooLong)) break;
    const qsizetype length = raw.size() - (raw.endsWith('\r') ? 1 : 0);
    const bool over = tooLong || length > Azubi::kMaxLine;
    const QString line = over ? QString() : lineText(raw);
    const int fields = over ? 0 : int(line.count(u';')) + 1;
    if (first) {
      first = false;
      r.headerFields = over ? 0 : fields;
      if (r.headerFields != Azubi::kFields) {
        r.badLine = true;
        return;
      }
      continue;
    }
    if (over || fields != Azubi::kFields) {
      r.badLine = true;
      break;
    }
    QStringList row = line.split(u';');
    for (int i = 0; i < row.size(); ++i)
      if (!taken(i + 1) && std::none_of(row[i].cbegin(), row[i].cend(), isControlCharacter)) row[i].clear();
    r.rows.append(row);
  }
}

void readGuarded(const NextLine& next, const std::function<bool()>& cancelled, AzubiRead& r) {
  try {
    readLines(next, cancelled, r);
    r.rows.squeeze();
  } catch (const std::bad_alloc&) {
    r.failedAt = r.rows.size() + 2;  // the header is line 1
    r.rows.clear();
    r.rows.squeeze();
    r.outOfMemory = true;
  }
}

} // namespace

AzubiRead readAzubi(const QByteArray& bytes, const std::function<bool()>& cancelled) {
  AzubiRead r;
  if (bytes.isEmpty()) {
    // An empty file reads as one empty line: a header of one field.
    r.headerFields = 1;
    r.badLine = true;
    return r;
  }
  qsizetype pos = 0;
  readGuarded(
      [&](QByteArrayView* raw, bool* tooLong) {
        if (pos >= bytes.size()) return false;
        const qsizetype nl = bytes.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        *raw = QByteArrayView(bytes.constData() + pos, end - pos);
        *tooLong = false;
        pos = nl < 0 ? bytes.size() : nl + 1;
        return true;
      },
      cancelled, r);
  return r;
}

bool readAzubiFile(const QString& path, AzubiRead* read, const std::function<bool()>& cancelled) {
  *read = AzubiRead();
  // Through the os layer: a file or folder of the import folder that is a
  // colleague's link is refused, not read.
  QFile f;
  if (!os::openQFile(f, path)) return false;
  if (f.size() == 0 && f.atEnd()) {
    read->headerFields = 1;
    read->badLine = true;
    return true;
  }
  // A line is read up to a little more than the longest line taken; one that
  // goes on is too long, and the reading stops there anyway.
  constexpr qint64 kRead = Azubi::kMaxLine + 4;
  QByteArray line;
  readGuarded(
      [&](QByteArrayView* raw, bool* tooLong) {
        if (f.atEnd()) return false;
        line = f.readLine(kRead);
        *tooLong = false;
        if (line.endsWith('\n')) line.chop(1);
        else if (!f.atEnd()) *tooLong = true;
        *raw = line;
        return true;
      },
      cancelled, *read);
  return true;
}

QString outOfMemoryText(const AzubiRead& read) {
  return QStringLiteral("Der Arbeitsspeicher reicht für diese ODAV-Datei nicht aus: das Einlesen wurde bei Zeile %1 "
                        "abgebrochen.\r\nEs wurde nichts eingelesen.")
      .arg(read.failedAt);
}

QStringList AzubiRows::operator[](qsizetype i) const {
  QStringList out;
  out.resize(Azubi::kFields);
  const QStringView positions = kept_.field(i, 0);
  for (qsizetype k = 0; k < positions.size(); ++k) {
    const int pos = positions[k].unicode();
    if (pos >= 1 && pos <= out.size()) out[pos - 1] = kept_.field(i, int(k) + 1).toString();
  }
  return out;
}

void AzubiRows::append(const QStringList& row) {
  QStringList kept{QString()};
  for (int i = 0; i < row.size() && i < Azubi::kFields; ++i) {
    if (row[i].isEmpty()) continue;
    kept[0] += QChar(char16_t(i + 1));
    kept << row[i];
  }
  kept_.append(kept);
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

OdavImportResult odavImport(desktop::Window* owner, xbase::Table& t, const AzubiRows& rows,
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
  try {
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
      // A new record is filled under the file lock of its append: no run leaves
      // an empty record, and a refused append writes nothing.
      // The record is filled in memory and appended whole.
      if (!(LOCK(owner, &t, QStringLiteral("F")) && t.appendWith([&](xbase::Table& t) {
            t.putString(QStringLiteral("PERSNR"), QStringLiteral("O") + key + QStringLiteral("_000"));
            t.putNumber(QStringLiteral("VRECNO"), 0);
            t.putString(QStringLiteral("TINDEX"), stamp + padNumber(n, 6) + QStringLiteral("_00"));
            writeRow(t, row, n, key, o);
            return true;
          }))) {
        t.unlock();
        ++res.refused;
        // Nothing of the record stayed (Table::appendWith); the protocol says why.
        const QString why = t.lastError();
        protocol(QStringLiteral("Satz >") + QString::number(n) + QStringLiteral("<: neuer Satz konnte nicht angehängt werden. Daten nicht übernommen !") +
                 (why.isEmpty() ? QString() : QStringLiteral(" ") + why) + kCrLf);
        continue;
      }
      t.unlock();
      ++res.created;
      ++res.written;
      desktop::pumpEvents();
      protocol(QStringLiteral("AVNummer nicht im Datenbestand gefunden, neuer Satz angehangen !") + kCrLf);
      protocol(QStringLiteral("Daten zu Prüfling mit Ausb.VertragNr. > ") + t.getString(QStringLiteral("AVNR")).trimmed() +
               QStringLiteral(" geschrieben: ") + kCrLf);
    }
  } catch (const std::bad_alloc&) {
    // The row in hand is written whole or not at all (its record under its
    // lock, field by field in memory); the run stops and says how far it got.
    t.unlock();
    res.outOfMemory = true;
  }
  res.rowsDone = n - 1;
  QString sum = kCrLf + QStringLiteral("Ende ! Daten von ") + QString::number(res.rowsDone) + QStringLiteral(" Prüfling/en importiert.") + kCrLf;
  if (res.skipped > 0) sum += QString::number(res.skipped) + QStringLiteral(" Datensätze übersprungen.") + kCrLf;
  if (res.refused > 0) sum += QString::number(res.refused) + QStringLiteral(" Datensätze wegen Sperre nicht geschrieben.") + kCrLf;
  sum += QString::number(res.written) + QStringLiteral(" Datensätze geschrieben.") + kCrLf;
  sum += QString::number(res.created) + QStringLiteral(" Datensätze neu erzeugt.") + kCrLf;
  if (res.outOfMemory)
    sum += kCrLf + QStringLiteral("Der Import wurde bei Satz >") + QString::number(n) +
           QStringLiteral("< abgebrochen: der Arbeitsspeicher reichte nicht aus.") + kCrLf;
  else if (res.cancelled || G().GLABBRUCH) sum += kCrLf + QStringLiteral("Vorgang vom Benutzer abgebrochen!") + kCrLf;
  protocol(sum);
  res.protocolComplete = complete;
  return res;
}

} // namespace qv::odav
