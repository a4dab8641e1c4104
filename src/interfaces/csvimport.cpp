#include "interfaces/csvimport.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>
#include <new>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/os/datagate.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/strings.h"
#include "settings/tradefiles.h"

namespace qv::interfaces {

namespace {

constexpr int kHeaderChars = 1000;
constexpr int kLineChars = 2000;
const QString kNoData = QStringLiteral("Keinen gültigen Datensatz in der CSV-Datei gefunden !\r\nDer Vorgang wird abgebrochen.");
// Fields that the import never fills.
const QString kNotLinkable = QStringLiteral(
    "DATUM,BERUF,DATEI,JAHR,G1,G2,G3,G4,G5,GGW,JAHR_G,PP,G1_G,G2_G,G3_G,G4_G,G5_G,GGW_G,XHW_G,PP_G,VNEU,VPJAHR,ZU1,ZU2,OK");

// The lines of a text file: CR LF (or a lone LF) ends a line; a final line
// break does not start a further, empty line.
QVector<QByteArray> splitLines(const QByteArray& bytes) {
  QVector<QByteArray> lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    QByteArray line = bytes.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    lines << line;
    start = end + 1;
  }
  return lines;
}

QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

int digitsOf(int n) { return int(std::floor(std::log10(double(n)))) + 1; }

int textValue(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

constexpr qsizetype kReadWindow = 1 << 20;

qsizetype& readWindow() {
  static qsizetype bytes = kReadWindow;
  return bytes;
}

// The records of a text handed over in pieces, split as csvRecords splits
// the whole text; of each record only its first `keep` characters are held
// (the header's kHeaderChars, a row's kLineChars), the rest is only followed
// for its quotes. Each record goes to take(), which answers false to stop.
class RecordSplitter {
public:
  explicit RecordSplitter(std::function<bool(const QString&)> take) : take_(std::move(take)) {}

  // False once take() asked to stop.
  bool feed(QStringView text) {
    for (const QChar c : text) {
      if (stopped_) return false;
      if (quoted_) {
        if (pendingQuote_) {
          pendingQuote_ = false;
          if (c == u'"') {  // "" inside quotes: one quote, still quoted
            add(c);
            continue;
          }
          quoted_ = false;  // the quote before closed the field; c is read as unquoted
        } else {
          add(c);
          if (c == u'"') pendingQuote_ = true;
          continue;
        }
      }
      if (c == u'\n') {
        end();
        fieldStart_ = true;
        continue;
      }
      add(c);
      if (fieldStart_ && c == u'"') quoted_ = true;
      fieldStart_ = c == u';';
    }
    return !stopped_;
  }
  // A final line break starts no further, empty record.
  void finish() {
    if (length_ > 0 && !stopped_) end();
  }

private:
  qsizetype keep() const { return records_ == 0 ? kHeaderChars : kLineChars; }
  void add(QChar c) {
    if (length_ < keep()) record_ += c;
    last_ = c;
    ++length_;
  }
  void end() {
    // The line break CR LF: the CR is no part of the record.
    if (last_ == u'\r' && length_ <= keep() && !record_.isEmpty()) record_.chop(1);
    if (!take_(record_)) stopped_ = true;
    ++records_;
    record_.resize(0);
    length_ = 0;
    last_ = QChar();
  }

  std::function<bool(const QString&)> take_;
  QString record_;
  qsizetype length_ = 0;  // characters of the record so far, also those not held
  QChar last_;
  qsizetype records_ = 0;
  bool quoted_ = false, pendingQuote_ = false, fieldStart_ = true, stopped_ = false;
};

const QString kColumnCount = QStringLiteral("Die Spaltenzahl des Headers (%1) ist ungleich der der Datensätze (%2) !\r\n"
                                            "Der Vorgang wird abgebrochen.");

// Takes the records into read: the first is the header, each further one a
// row until one has another number of fields.
std::function<bool(const QString&)> takeInto(CsvRead* read, bool* headerSeen) {
  return [read, headerSeen](const QString& record) {
    if (!*headerSeen) {
      *headerSeen = true;
      read->header = csvFields(base::upperText(record));
      return true;
    }
    const QStringList fields = csvFields(record);
    if (fields.size() != read->header.size()) {
      read->message = kColumnCount.arg(read->header.size()).arg(fields.size());
      return false;
    }
    read->rows << fields;
    return true;
  };
}

void finishRead(CsvRead* read, bool headerSeen) {
  // A header without a single data line holds no record, as an empty file does.
  if (!headerSeen || (read->rows.isEmpty() && read->message.isEmpty())) read->message = kNoData;
  read->rows.squeeze();
}

// Where the last complete UTF-8 sequence of the bytes ends: a sequence cut
// by the window's end is judged with the next window.
qsizetype completeUtf8(const char* p, qsizetype n) {
  for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(p[n - back]);
    if (b < 0x80) return n;
    if (b >= 0xC0) {
      const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return length > back ? n - back : n;
    }
  }
  return n;
}

} // namespace

void setCsvReadWindow(qsizetype bytes) { readWindow() = bytes > 0 ? bytes : kReadWindow; }

CsvRead readCsvBytes(const QByteArray& bytes, bool oem) {
  CsvRead read;
  read.opened = true;
  bool headerSeen = false;
  RecordSplitter split(takeInto(&read, &headerSeen));
  split.feed(decodeCsv(bytes, oem, &read.utf8));
  split.finish();
  finishRead(&read, headerSeen);
  return read;
}

QString decodeCsv(const QByteArray& bytes, bool oem, bool* utf8) {
  bool asUtf8 = false;
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) {
    body = body.sliced(3);
    asUtf8 = true;
  } else {
    // Text as today's spreadsheets write it without a mark: every byte above
    // 127 part of a UTF-8 sequence, which a text in 1252 or 850 with umlauts
    // almost never is.
    asUtf8 = base::hasHighBytes(body.data(), body.size()) && base::isUtf8Text(body.data(), body.size());
  }
  if (utf8) *utf8 = asUtf8;
  if (asUtf8) return QString::fromUtf8(body);
  return base::decode(body.data(), body.size(), oem ? base::CodePage::Oem850 : base::CodePage::Ansi1252);
}

QVector<QString> csvRecords(const QString& text) {
  QVector<QString> records;
  const qsizetype n = text.size();
  qsizetype start = 0;
  bool quoted = false;     // inside a quoted field
  bool fieldStart = true;  // the next character begins a field
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') ++i;
        else quoted = false;
      }
      continue;
    }
    if (c == u'\n') {
      qsizetype end = i;
      if (end > start && text[end - 1] == u'\r') --end;
      records << text.mid(start, end - start);
      start = i + 1;
      fieldStart = true;
      continue;
    }
    if (fieldStart && c == u'"') quoted = true;
    fieldStart = c == u';';
  }
  // A final line break does not start a further, empty record.
  if (start < n) {
    qsizetype end = n;
    if (text[end - 1] == u'\r') --end;
    records << text.mid(start, end - start);
  }
  return records;
}

QStringList csvFields(const QString& record) {
  // Blanks at the end of the record are no part of its last field, unless
  // they stand inside its quotes.
  qsizetype n = record.size();
  while (n > 0 && record[n - 1] == u' ') --n;
  QStringList fields;
  QString field;
  qsizetype i = 0;
  while (true) {
    field.clear();
    if (i < n && record[i] == u'"') {
      // A quoted field: "" inside is one quote; separators and line breaks
      // inside belong to the value. What follows the closing quote up to the
      // separator is kept as written.
      ++i;
      while (i < n) {
        if (record[i] == u'"') {
          if (i + 1 < n && record[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += record[i++];
      }
    }
    while (i < n && record[i] != u';') field += record[i++];
    fields << field;
    if (i >= n) break;
    ++i;  // the separator; a final one leaves an empty last field
  }
  return fields;
}

CsvRead readCsvFile(const QString& path, bool oem) {
  // Through the os layer: the import folder is a folder of the share, and a
  // file or folder there that is a colleague's link is refused, not read.
  QFile file;
  CsvRead read;
  if (!os::openQFile(file, path)) {
    read.message = QStringLiteral("Datei-Öffnungs-Fehler !");
    if (os::lastCallRefused()) read.message += QStringLiteral("\r\n") + os::gateRefusalText();
    else if (os::lastErrorCode() == os::notAFileCode)
      read.message += QStringLiteral("\r\n") + path + QStringLiteral("\r\n") + os::platformErrorText(os::lastErrorCode());
    return read;
  }
  read.opened = true;
  const qsizetype window = readWindow();
  try {
    // First pass: the encoding, judged as decodeCsv judges the whole file, in
    // windows that end on whole UTF-8 sequences.
    const bool bom = file.peek(3) == "\xEF\xBB\xBF";
    bool high = false, valid = true;
    if (!bom) {
      QByteArray rest;
      for (;;) {
        QByteArray part = file.read(window);
        const bool last = part.isEmpty();
        part.prepend(rest);
        if (part.isEmpty()) break;
        const qsizetype whole = last ? part.size() : completeUtf8(part.constData(), part.size());
        high = high || base::hasHighBytes(part.constData(), whole);
        valid = valid && base::isUtf8Text(part.constData(), whole);
        rest = part.mid(whole);
        if (last || !valid) break;
      }
    }
    read.utf8 = bom || (high && valid);
    // Second pass: decoded window by window, split into records.
    file.seek(bom ? 3 : 0);
    bool headerSeen = false;
    RecordSplitter split(takeInto(&read, &headerSeen));
    QStringDecoder utf8(QStringDecoder::Utf8);
    for (;;) {
      const QByteArray part = file.read(window);
      if (part.isEmpty()) break;
      const QString text = read.utf8 ? QString(utf8(part))
                                     : base::decode(part.constData(), part.size(),
                                                    oem ? base::CodePage::Oem850 : base::CodePage::Ansi1252);
      if (!split.feed(text)) break;
    }
    split.finish();
    finishRead(&read, headerSeen);
  } catch (const std::bad_alloc&) {
    const qsizetype rows = read.rows.size();
    read.rows.clear();
    read.rows.squeeze();
    read.header.clear();
    read.message = QStringLiteral("Der Arbeitsspeicher reicht für diese CSV-Datei nicht aus: das Einlesen wurde nach "
                                  "%1 Datensätzen abgebrochen.\r\nEs wurde nichts eingelesen.")
                       .arg(rows);
  }
  return read;
}

QVector<LinkField> linkableFields(const FieldList& structure) {
  QVector<LinkField> fields;
  for (const auto& f : structure) {
    const QString name = base::upperText(f.name.trimmed());
    if (kNotLinkable.contains(name)) continue;
    fields << LinkField{twoDigits(int(fields.size()) + 1), name, f.type, f.length};
  }
  return fields;
}

QString STRUKDATEINAME(const QString& csvFile) {
  const QStringList parts = STRING2ARRAY(DELEXPRESSION(FILENAME(csvFile)), QStringLiteral("_"), false, true);
  QString period, token, rest;
  for (const QString& part : parts) {
    const QString up = base::upperText(part);
    if (up.contains(u"20") && (up.contains(u"SO") || up.contains(u"WI"))) period = part;
    else if (up == u"T1" || up == u"T2") token = part;
    else rest += part + u'_';
  }
  if (period.isEmpty() || token.isEmpty()) return {};
  return QStringLiteral("StrukturCSV_") + rest + token + QStringLiteral(".STU");
}

QString ImportPeriods::period1() const {
  return QString::number(year1) + QLatin1String(winter1 ? "WI" : "SO");
}
QString ImportPeriods::period2() const {
  return QString::number(year2) + QLatin1String(winter2 ? "WI" : "SO");
}

ImportPeriods VORGABEZEITRAUM(bool part2, const QString& period) {
  ImportPeriods p;
  if (period.isEmpty()) {
    const QString codes = ZEITRAUM(base::today());
    p.year1 = codes.left(4).toInt();
    p.winter1 = codes.mid(4, 2) == u"WI";
    p.year2 = codes.mid(6, 4).toInt();
    p.winter2 = !p.winter1;
    if (part2) {
      p.year1 -= p.winter1 ? 1 : 2;
      p.year2 -= p.winter2 ? 1 : 2;
      p.winter1 = !p.winter1;
      p.winter2 = !p.winter2;
    }
    return p;
  }
  const int year = period.left(4).toInt();
  const QString season = period.right(2);
  if (part2) {
    p.year2 = year;
    p.winter2 = season == u"WI";
    p.year1 = season == u"SO" ? year - 2 : year - 1;
    p.winter1 = !p.winter2;
  } else {
    p.year1 = year;
    p.winter1 = season == u"WI";
    p.year2 = season == u"SO" ? year + 1 : year + 2;
    p.winter2 = !p.winter1;
  }
  return p;
}

QString periodFromFileName(const QString& csvFile) {
  const QString name = base::upperText(FILENAME(csvFile.trimmed()));
  const int at = int(name.indexOf(u"_20"));
  if (at < 0 || !(name.contains(u"SO") || name.contains(u"WI"))) return {};
  return name.mid(at + 1, 6);
}

int partFromFileName(const QString& fileName, bool anyCase) {
  const QString name = anyCase ? base::upperText(fileName) : fileName;
  if (name.contains(u"_T2")) return 2;
  if (name.contains(u"_T1")) return 1;
  return 0;
}

Numbering proposalAfterRead(const QString& start, const QString& digits, int rows) {
  Numbering n{start, digits};
  int s = textValue(start);
  if (s + rows > 99999) {
    // A start that would fall below 1 starts at 1 instead.
    s = std::max(1, s - rows);
    n.start = QString::number(s);
  }
  if (s + rows > 0) n.digits = QString::number(digitsOf(s + rows));
  return n;
}

Numbering proposalAfterEdit(const QString& start, const QString& digits, int rows) {
  Numbering n{start, digits};
  int s = textValue(start);
  if (s > 99999 - rows) {
    s = 99999 - rows;
    n.start = QString::number(s);
  }
  if (s + rows > 0) n.digits = QString::number(digitsOf(s + rows));
  return n;
}

void CsvLinks::load(const CsvRead& read) {
  columns_.clear();
  rows_ = read.rows;
  count_ = 0;
  countText_.clear();
  buttons_ = Buttons{};
  for (int j = 0; j < read.header.size(); ++j) columns_ << Column{twoDigits(j + 1), read.header[j], {}, {}};
  if (columns_.isEmpty() || rows_.isEmpty()) {
    columns_.clear();
    return;
  }
  buttons_.list2 = true;
  buttons_.openStruc = true;
}

int CsvLinks::equalNames() const {
  int n = 0;
  for (const auto& c : columns_)
    for (const auto& f : fields_)
      if (c.name == f.name) {
        ++n;
        break;
      }
  return n;
}

QString CsvLinks::equalNamesHint(bool linkFileApplied) {
  const int n = equalNames();
  buttons_.felder = n > 2 && !linkFileApplied;
  if (!buttons_.felder) return {};
  return QStringLiteral("In der CSV-Datei und in der Datenbank sind %1 Spalten gleichnamig.\r\n"
                        "Diese können per Button 'automatische Verknüpfung' automatisch verlinkt werden, wenn Sie noch keine "
                        "Strukturdatei angelegt haben.")
      .arg(n);
}

int CsvLinks::columnOf(const QString& fieldName) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].fieldName == fieldName) return i;
  return -1;
}

bool CsvLinks::ruleH() const {
  int vorname = -1;
  for (int i = 0; i < columns_.size() && vorname < 0; ++i)
    if (columns_[i].name == u"VORNAME") vorname = i;
  if (vorname < 1) return false;
  return columns_[vorname - 1].fieldName == u"NAME";
}

QString CsvLinks::doubleClick(int column, int field) {
  QString hint;
  if (column < 0 || column >= columns_.size()) {
    hint = QStringLiteral("Warum klicken Sie in ein leeres Feld ?");
  } else if (columns_[column].fieldName.isEmpty()) {
    if (field < 0 || field >= fields_.size()) {
      hint = QStringLiteral("Bitte erst im rechten ListView ein XBase-Feld selektieren !");
    } else {
      const LinkField& f = fields_[field];
      bool held = false;
      for (const auto& c : columns_) held = held || c.fieldNumber == f.number;
      if (held) {
        hint = QStringLiteral("Das Feld ") + f.number + u' ' + f.name +
               QStringLiteral(" der XBase-Tabelle ist bereits verknüpft !");
      } else {
        columns_[column].fieldNumber = f.number;
        columns_[column].fieldName = f.name.trimmed();
        ++count_;
        changed_ = true;
      }
    }
  } else {
    columns_[column].fieldNumber.clear();
    columns_[column].fieldName.clear();
    --count_;
    changed_ = true;
  }
  buttons_.ok = count_ != 0;
  buttons_.nameJoin = ruleH();
  if (count_ != textValue(countText_)) buttons_.saveStruc = true;
  countText_ = QString::number(count_);
  buttons_.reset = count_ > 1;
  return hint;
}

void CsvLinks::autoLink() {
  buttons_.felder = false;
  count_ = 0;
  for (auto& c : columns_) {
    c.fieldNumber.clear();
    c.fieldName.clear();
    for (const auto& f : fields_)
      if (f.name == c.name) {
        c.fieldNumber = f.number;
        c.fieldName = f.name;
        ++count_;
        break;
      }
  }
  countText_ = QString::number(count_);
  if (count_ != 0) buttons_.saveStruc = buttons_.ok = buttons_.reset = true;
  buttons_.nameJoin = ruleH();
}

void CsvLinks::reset() {
  buttons_.reset = false;
  for (auto& c : columns_) {
    c.fieldNumber.clear();
    c.fieldName.clear();
  }
  count_ = 0;
  countText_.clear();
  buttons_.ok = false;
}

QString CsvLinks::applyStu(const QByteArray& bytes) {
  count_ = 0;
  for (const QByteArray& raw : splitLines(bytes)) {
    if (raw.isEmpty()) break;
    const QStringList parts = STRING2ARRAY(QString::fromLatin1(raw.left(100)));
    // Lines the window never writes (one part, no column number) are skipped.
    if (parts.size() < 2) continue;
    const int col = textValue(parts[0]);
    const int fld = textValue(parts[1]);
    if (fld <= 0 || fld > fields_.size()) continue;
    if (col > columns_.size()) {
      // The links are gone until the CSV file is read again: nothing is left
      // to import, to remove or to save over the link file just opened.
      count_ = 0;
      columns_.clear();
      countText_ = QStringLiteral("0");
      buttons_.saveStruc = buttons_.reset = buttons_.ok = false;
      return QStringLiteral("Die Struktur (Spaltenzahl) passt nicht zu den CSV-Daten!");
    }
    if (col < 1) continue;
    columns_[col - 1].fieldNumber = parts[1];
    columns_[col - 1].fieldName = fields_[fld - 1].name.trimmed();
    ++count_;
  }
  countText_ = QString::number(count_);
  buttons_.reset = count_ > 1;
  if (count_ != 0) buttons_.ok = true;
  buttons_.nameJoin = ruleH();
  buttons_.saveStruc = false;
  return {};
}

void CsvLinks::disable(Button button) {
  switch (button) {
  case Button::AutoLink: buttons_.felder = false; break;
  case Button::Reset: buttons_.reset = false; break;
  case Button::OpenStruc: buttons_.openStruc = false; break;
  case Button::SaveStruc: buttons_.saveStruc = false; break;
  }
}

QByteArray CsvLinks::stuBytes() const {
  QByteArray out;
  for (const auto& c : columns_)
    if (!c.fieldName.isEmpty()) out += c.number.toLatin1() + ';' + c.fieldNumber.toLatin1() + "\r\n";
  return out;
}

} // namespace qv::interfaces
