// The stored derived fields (the weighted examiner sums GGW and GGW_G, the
// page results and grades of the page records, PP, PP100, PP_G and the pass
// field OK) are read by the grading engine alone, which finds what is stale,
// and written only by the saves and the imports that store them. Every road
// that prints or sends a figure takes it from the engine's graded record
// (grading::StoredVerdict). This test reads the source tree and fails where
// a file outside the list below names one of those fields: the next road
// cannot read them on its own. docs/storedfields.md says why each file may.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The files that may name a stored derived field, and why.
const std::map<QString, const char*> kAllowed = {
    {"src/tables/structures.cpp", "the examinee table's structure names every field"},
    {"src/entry/erfqv1_wnd.cpp", "the part-1 window's save stores GGW, PP100, PP and OK"},
    {"src/entry/erfqv2_wnd.cpp", "the part-2 window's save stores GGW_G, PP_G and OK; its load shows what it saves"},
    {"src/entry/tc2page.cpp", "a part-2 tab page shows a kept area's carried-over examiner values, which its save keeps"},
    {"src/entry/qv1zu_wnd.cpp", "the manual part-1 credit is a save of PP and PP100"},
    {"src/checks/repeatrecord.cpp", "the repeat record's create writes the new attempt's fields (from the graded record)"},
    {"src/records/avnrwechsel.cpp", "the number change moves a record's stored fields to another record unread"},
    {"src/interfaces/csvrun.cpp", "the CSV import stores PP and PP100"},
    {"src/interfaces/xhwimport.cpp", "the xHandwerk import stores PP100 and PP"},
    {"src/interfaces/points/pointsimport.cpp", "the points import stores the fields of both parts"},
    {"src/interfaces/escape/escapeimport.cpp", "the ESCAPE import stores PP"},
    {"src/tools/neuberechnung.cpp", "the recalculation tool reports which stored field a save left out (by its name)"},
    {"src/checks/plausibility.cpp",
     "the plausibility check names the stored fields a save left out and a stored OK that differs from the verdict"},
    {"src/tools/archiv.cpp", "the archive's protocol describes the record it copies as it is stored (its OK)"},
};

// The names of the fields in a source text: a field name as a string
// literal; OK where it is handed to a call (a field access), not as a
// caption; the engine's readers of the stored page and sum columns.
std::set<QString> storedFieldsNamed(const QString& text) {
  static const QRegularExpression literal(QStringLiteral("\"(GGW|GGW_G|PP|PP100|PP_G)\""));
  static const QRegularExpression ok(QStringLiteral(
      "([A-Za-z_][A-Za-z0-9_]*)\\(\\s*(?:(?:QStringLiteral|QLatin1String|S)\\(\\s*)?\"OK\"\\s*\\)?\\s*[,)]"));
  static const QRegularExpression helper(QStringLiteral(
      "\\b(readPageTail|pageValueText|readCredit|readGgwBlock|ggwBlockBlank|kValueCol|kGradeCol|kCreditValueCol|"
      "kCreditGradeCol)\\b"));
  static const std::set<QString> captions = {"QStringLiteral", "QLatin1String", "QString", "S", "tr", "addButton"};
  std::set<QString> out;
  for (auto m = literal.globalMatch(text); m.hasNext();) out.insert(m.next().captured(1));
  for (auto m = ok.globalMatch(text); m.hasNext();)
    if (!captions.count(m.next().captured(1))) out.insert(QStringLiteral("OK"));
  for (auto m = helper.globalMatch(text); m.hasNext();) out.insert(m.next().captured(1));
  return out;
}

bool isTestFile(const QString& relative) {
  return relative.endsWith(QLatin1String("_test.cpp")) || relative.endsWith(QLatin1String("_testing.h")) ||
         relative.endsWith(QLatin1String("_fuzz.cpp")) || relative.startsWith(QLatin1String("src/testsupport/"));
}

TEST(StoredFields, TheRuleFindsEveryFormOfANameAndNoCaption) {
  const struct {
    const char* text;
    std::set<QString> names;
  } cases[] = {
      {R"(t.getString(QStringLiteral("PP_G")))", {"PP_G"}},
      {R"(const char* pp = two ? "PP_G" : "PP";)", {"PP", "PP_G"}},
      {R"(field(t, "GGW_G"))", {"GGW_G"}},
      {R"(f("PP100"))", {"PP100"}},
      {R"(t_->getLogical("OK"))", {"OK"}},
      {R"(w.put("OK", false);)", {"OK"}},
      {R"(t.putLogical(QStringLiteral("OK"), pass))", {"OK"}},
      {R"(grading::readPageTail(record).value)", {"readPageTail"}},
      {R"(record.mid(grading::kGradeCol - 1, 1))", {"kGradeCol"}},
      // Captions and texts that are no field.
      {R"({QStringLiteral("PSHOK"), 101, ControlKind::Button, 250, 132, 27, 25, QStringLiteral("OK"), off, {}})", {}},
      {R"(if (v.passed) return QStringLiteral("OK");)", {}},
      {R"(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);)", {}},
      {R"(? S("OK") : QString())", {}},
      {R"(QStringLiteral("PPX"), "GGW_GX", "XPP")", {}},
      {R"(grading::StoredVerdict v; v.storedShare;)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(storedFieldsNamed(QString::fromUtf8(c.text)), c.names) << c.text;
}

TEST(StoredFields, OnlyTheEngineTheSavesAndTheImportsNameTheStoredDerivedFields) {
  const QString root = QStringLiteral(QV_SOURCE_DIR);
  std::set<QString> naming;
  int files = 0;
  QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = path.mid(root.size() + 1);
    if (isTestFile(relative)) continue;
    ++files;
    // The engine reads them to find what is stale.
    if (relative.startsWith(QLatin1String("src/grading/"))) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const std::set<QString> names = storedFieldsNamed(QString::fromUtf8(f.readAll()));
    if (names.empty()) continue;
    naming.insert(relative);
    if (kAllowed.count(relative)) continue;
    QStringList list(names.begin(), names.end());
    ADD_FAILURE() << relative.toStdString() << " reads " << list.join(QStringLiteral(", ")).toStdString()
                  << " itself: take the figure from the graded record (grading::storedVerdict)";
  }
  EXPECT_GT(files, 300) << "the source tree was not found at " << root.toStdString();
  // An entry no longer needed fails too, so that the list only shrinks.
  for (const auto& [file, why] : kAllowed)
    EXPECT_TRUE(naming.count(file)) << file.toStdString() << " names no stored field any more: take it off the list";
}

} // namespace
