// Values taken over from another table: numbers into text fields with their
// decimals as far as the field holds them, alike for a whole table appended
// and for one field put; texts of tables without code-page mark in UTF-8.
#include "platform/xbase/table.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

struct RawField {
  const char* name;
  char type;
  int length, decimals;
};

// A dBASE III table as spreadsheet programs write it: version 0x03, code-page
// mark 0, the records given as their field bytes.
void writeMarkZero(const QString& path, const QVector<RawField>& fields, const QVector<QVector<QByteArray>>& records) {
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  const int headerLength = 32 + 32 * int(fields.size()) + 1;
  QByteArray b(32, '\0');
  b[0] = 0x03;
  b[1] = char(124);
  b[2] = 12;
  b[3] = 13;
  qToLittleEndian<quint32>(quint32(records.size()), b.data() + 4);
  qToLittleEndian<quint16>(quint16(headerLength), b.data() + 8);
  qToLittleEndian<quint16>(quint16(recordLength), b.data() + 10);
  for (const auto& f : fields) {
    QByteArray d(32, '\0');
    const QByteArray name(f.name);
    d.replace(0, name.size(), name);
    d[11] = f.type;
    d[16] = char(f.length);
    d[17] = char(f.decimals);
    b += d;
  }
  b += '\r';
  for (const auto& r : records) {
    b += ' ';
    for (int i = 0; i < fields.size(); ++i) {
      QByteArray v = r.value(i);
      if (fields[i].type == 'N') v = v.rightJustified(fields[i].length, ' ');
      b += v.leftJustified(fields[i].length, ' ', true);
    }
  }
  b += '\x1a';
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(b);
}

TEST(TextCode, TablesWithoutMarkAreReadAsUtf8WhereTheirTextsAre) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
    bool detect;
    bool utf8;
    QString text;
  };
  const Case cases[] = {
      {"UTF-8", "M\xC3\xBCller, Gie\xC3\x9F" "en", true, true, QStringLiteral("Müller, Gießen")},
      {"UTF-8 not asked for", "M\xC3\xBCller", false, false, QStringLiteral("M├╝ller")},
      {"850", "M\x81ller", true, false, QStringLiteral("Müller")},
      // Windows-1252 is told from 850 by the reading that gives German text.
      {"1252", "M\xFCller, Gie\xDF" "en", true, false, QStringLiteral("Müller, Gießen")},
      {"1252 not asked for", "M\xFCller", false, false, QStringLiteral("M³ller")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    writeMarkZero(path, {{"NAME", 'C', 20, 0}, {"ORT", 'C', 10, 0}}, {{c.bytes, "Bonn"}});
    auto t = Table::open(path, OpenOptions{Driver::Ntx, true, true, c.detect});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->textIsUtf8(), c.utf8);
    EXPECT_EQ(t->getString(QStringLiteral("NAME")).trimmed(), c.text);
    EXPECT_EQ(t->getString(QStringLiteral("NAME")).size(), 20);  // filled to the field's width in characters
    EXPECT_EQ(t->getString(QStringLiteral("ORT")).trimmed(), QStringLiteral("Bonn"));
  }
}

// A DOS table without a code-page mark whose only special characters are
// frames drawn with double lines, in a text field and in its memo: read as
// 850, the frames arrive as drawn (read as 1252 they would be "ÉÍÍÍÍ»").
TEST(TextCode, AnUnmarkedDosTableWithFramesOnlyIsReadAsDos) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rahmen.dbf"));
  const QString title = QString::fromUtf8("╔══════╗");
  const QString note = QString::fromUtf8("╔═════════╗\r\n║ Hinweis ║\r\n╚═════════╝");
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}}, Driver::Ntx, nullptr,
                            qv::base::CodePage::Oem850));
  {
    auto t = Table::open(path, {Driver::Ntx, true, false});
    ASSERT_TRUE(t && t->appendWith([&](Table& r) { return r.putString("NAME", title) && r.putString("NOTIZ", note); }));
  }
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(29));
    ASSERT_EQ(f.write(QByteArray(1, '\0')), 1);  // no code-page mark
  }
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dbf = f.readAll();
    const int header = qFromLittleEndian<quint16>(dbf.constData() + 8);
    ASSERT_EQ(dbf.mid(header + 1, 3), QByteArray("\xC9\xCD\xCD")) << "the frame in 850 on disk";
  }
  auto t = Table::open(path, OpenOptions{Driver::Ntx, true, true, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->codePage(), qv::base::CodePage::Oem850);
  ASSERT_TRUE(t->unmarkedVote());
  EXPECT_EQ(t->unmarkedVote()->decided(), std::optional<qv::base::CodePage>(qv::base::CodePage::Oem850));
  t->goTo(1);
  EXPECT_EQ(t->getString("NAME").trimmed(), title);
  EXPECT_EQ(t->getString("NOTIZ"), note);
}

TEST(CopyValues, NumbersGoIntoTextFieldsWithTheirDecimalsAlikeOnBothWays) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("quelle.dbf"));
  writeMarkZero(source, {{"PP100", 'N', 6, 2}, {"SUMME", 'N', 8, 2}, {"NAME", 'C', 20, 0}},
                {{"82.50", "1234.56", "M\xC3\xBCller"}, {"67.25", "", "Weiss"}});
  const QVector<FieldDef> target = {{"PP100", 'C', 6, 0}, {"SUMME", 'C', 6, 0}, {"NAME", 'C', 10, 0}};
  CopyOptions o;
  o.decimalPoint = u',';
  o.detectUtf8 = true;
  QStringList seen;
  o.text = [&seen](quint32 record, const QString& field, const QString& text, int width) {
    seen << QStringLiteral("%1:%2:%3:%4").arg(record).arg(field, text.trimmed()).arg(width);
    return text.trimmed().toUpper();
  };
  const QStringList expected = {"82,50|1234,6|MÜLLER", "67,25||WEISS"};

  // The whole table appended.
  const QString all = dir.filePath(QStringLiteral("alle.dbf"));
  ASSERT_TRUE(Table::create(all, target, Driver::Ntx));
  {
    auto t = Table::open(all, {Driver::Ntx, true, false});
    ASSERT_TRUE(t->appendFrom(source, Driver::Ntx, o)) << t->lastError().toStdString();
    QStringList got;
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      got << t->getString(QStringLiteral("PP100")).trimmed() + u'|' + t->getString(QStringLiteral("SUMME")).trimmed() + u'|' +
                 t->getString(QStringLiteral("NAME")).trimmed();
    }
    EXPECT_EQ(got, expected);
  }
  EXPECT_TRUE(seen.contains(QStringLiteral("1:PP100:82,50:6")));
  EXPECT_TRUE(seen.contains(QStringLiteral("1:NAME:Müller:10")));

  // Field by field.
  const QString some = dir.filePath(QStringLiteral("einzeln.dbf"));
  ASSERT_TRUE(Table::create(some, target, Driver::Ntx));
  auto src = Table::open(source, {Driver::Ntx, true, true, true});
  auto t = Table::open(some, {Driver::Ntx, true, false});
  QStringList got;
  for (quint32 r = 1; r <= src->recCount(); ++r) {
    src->goTo(r);
    ASSERT_TRUE(t->appendBlank());
    for (int i = 0; i < src->fieldCount(); ++i) ASSERT_TRUE(t->putFrom(i, *src, i, o)) << t->lastError().toStdString();
    got << t->getString(QStringLiteral("PP100")).trimmed() + u'|' + t->getString(QStringLiteral("SUMME")).trimmed() + u'|' +
               t->getString(QStringLiteral("NAME")).trimmed();
  }
  EXPECT_EQ(got, expected);
}

TEST(CopyValues, ANumberWhoseWholePartDoesNotFitIsRefusedNotCut) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("quelle.dbf"));
  writeMarkZero(source, {{"PP100", 'N', 10, 2}}, {{"1234567.50"}});
  const QString target = dir.filePath(QStringLiteral("ziel.dbf"));
  ASSERT_TRUE(Table::create(target, {{"PP100", 'C', 6, 0}}, Driver::Ntx));
  auto t = Table::open(target, {Driver::Ntx, true, false});
  EXPECT_FALSE(t->appendFrom(source, Driver::Ntx));
  EXPECT_TRUE(t->lastError().contains(QStringLiteral("Der Wert 1234567.50 passt nicht in das Feld PP100 (6 Zeichen)")))
      << t->lastError().toStdString();
  auto src = Table::open(source, {Driver::Ntx, true, true});
  ASSERT_TRUE(t->appendBlank());
  EXPECT_FALSE(t->putFrom(0, *src, 0));
  EXPECT_EQ(t->getString(0).trimmed(), QString());
}

} // namespace
