#include "printing/druck_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/listchoice.h"
#include "grading/pagerecords.h"
#include "grading/panel.h"
#include "grading/passdecision.h"
#include "grading/resultarray.h"
#include "grading/storedfigures.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "printing/doc_tabelle.h"
#include "printing/listpage.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <utility>
#include <array>

namespace qv::ergebnisliste {

using desktop::ControlKind;
using grading::Exact;
using grading::R2;
namespace CS = desktop::ControlStyle;
using lists::kCrLf;

namespace {

QString rtrim(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

Exact num(const QString& s) { return Exact::parse(s); }
QString NT(const Exact& x) { return NULLTRIM(x); }
QString NT(const QString& x) { return NULLTRIM(x); }
QString NT2(const Exact& x) { return NULLTRIM(x, 2); }

// Str(weight, 6, 3) as the page record's last columns hold it; a weight of
// 100 or more keeps its digits.
QString weightText6(const Exact& w) {
  QString s = w.str(grading::kWeightTextWidth, 3);
  if (s.startsWith(u'*')) s = w.text(3).left(grading::kWeightTextWidth);
  return s;
}

} // namespace

TableShape tableShape(int t, const QString& flags, bool part2, bool extra) {
  TableShape s;
  s.rows = t == 0 ? (extra ? 4 : 3) : t == 1 ? 3 : t + 4;
  const QChar f1 = flags.size() > 0 ? flags[0] : u' ', f2 = flags.size() > 1 ? flags[1] : u' ';
  int offset = 0;
  if (flags.contains(u'T')) s.rows += part2 ? 2 : 6;
  if (f1 == u'T') {
    s.rows += 1;
    offset = part2 ? 3 : 7;
  }
  if (f2 == u'T') {
    // The second additional row sits one row below the first: the heading
    // stays on the caption row whether or not the first row is used too.
    s.rows += 1;
    offset = (part2 ? 3 : 7) + (f1 == u'T' ? 1 : 0);
  }
  s.secondHeading = offset ? s.rows - offset : 0;
  return s;
}

DRUCK_WND::DRUCK_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Druck_wnd"), QStringLiteral("Zovidivi-Veziv"), QSize(314, 160)) {
  buildControls({
      {QStringLiteral("TXT119"), 119, ControlKind::Text, 6, 6, 50, 12, QStringLiteral("Druckdatum"), CS::VCenter, {}},
      {QStringLiteral("DTP2"), 104, ControlKind::Date, 60, 6, 53, 12, QString(), 0, {}},
      {QStringLiteral("CHK1"), 109, ControlKind::Check, 6, 24, 134, 12, QStringLiteral("Seitenkopf auf jeder Seite"), 0, {}},
      {QStringLiteral("CHK2"), 110, ControlKind::Check, 6, 36, 137, 13, QStringLiteral("nur die Zusammenfassung ausgeben"), 0, {}},
      {QStringLiteral("CHK5"), 111, ControlKind::Check, 6, 49, 134, 12, QStringLiteral("neue Berechnung schreiben"), 0, {}},
      {QStringLiteral("TXT116"), 116, ControlKind::Text, 6, 67, 54, 13, QStringLiteral("Ort der Prüfung"), CS::VCenter, {}},
      {QStringLiteral("SLE2"), 100, ControlKind::Edit, 60, 67, 80, 13, QString(), 0, {}},
      {QStringLiteral("GRP120"), 120, ControlKind::Group, 146, 6, 160, 67, QStringLiteral("Datenbank"), 0, {}},
      {QStringLiteral("TXT118"), 118, ControlKind::Text, 160, 24, 38, 12, QStringLiteral("Zeitraum"), CS::VCenter, {}},
      {QStringLiteral("DTP1"), 102, ControlKind::Date, 200, 24, 33, 12, QString(), 0, {}},
      {QStringLiteral("CHK3"), 105, ControlKind::Check, 233, 24, 60, 12, lists::seasonCaption(false), 0, {}},
      {QStringLiteral("CHK4"), 103, ControlKind::Check, 160, 36, 133, 13, lists::partCaption(false), 0, {}},
      {QStringLiteral("TXT115"), 115, ControlKind::Text, 160, 55, 72, 12, QStringLiteral("gefundene Prüflinge"), CS::VCenter, {}},
      {QStringLiteral("TXT102"), 117, ControlKind::Text, 233, 55, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("RBG1"), 106, ControlKind::Group, 146, 80, 160, 43, QStringLiteral("Selektion"), 0, {}},
      {QStringLiteral("RDB1"), 107, ControlKind::Radio, 153, 92, 113, 12, QStringLiteral("nur aktuell gewählter Prüfling"), 0, {}},
      {QStringLiteral("TXT1"), 114, ControlKind::Text, 266, 92, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("RDB2"), 108, ControlKind::Radio, 153, 104, 119, 12, QStringLiteral("alle Prüflinge der Gruppe (0-99)"), 0, {}},
      {QStringLiteral("SLE1"), 101, ControlKind::Edit, 273, 104, 20, 12, QString(), 0, {}},
      wrapButton(QStringLiteral("PSHDRUCK"), 113, 193, 129, 27, 24, QStringLiteral("Drucken")),
      wrapButton(QStringLiteral("PSHCANCEL"), 112, 280, 129, 26, 24, QStringLiteral("A&bbrechen")),
  });
  auto* place = controlAs<QLineEdit>(QStringLiteral("SLE2"));
  place->setMaxLength(25);
  markWritable(place);
  auto* group = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  group->setMaxLength(2);
  group->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), group));
  markWritable(group);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT102")), G().GOBRUSHWEISS);
  valueBox(controlAs<QLabel>(QStringLiteral("TXT1")), G().GOBRUSHWEISS);
  controlAs<QCheckBox>(QStringLiteral("CHK3"))->setLayoutDirection(Qt::RightToLeft);
  controlAs<QDateEdit>(QStringLiteral("DTP2"))->setDate(base::today());
  lists::setupYearPicker(controlAs<QDateEdit>(QStringLiteral("DTP1")), base::today().year(), false);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), qv::DRUCKEN(), QStringLiteral("Drucken der Liste"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schliessen"));
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("CHK3"), [this] {
    controlAs<QCheckBox>(QStringLiteral("CHK3"))->setText(lists::seasonCaption(checked("CHK3")));
    periodChanged();
  });
  onClick(QStringLiteral("CHK4"), [this] {
    controlAs<QCheckBox>(QStringLiteral("CHK4"))->setText(lists::partCaption(checked("CHK4")));
    periodChanged();
  });
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this] { periodChanged(); });
  POSTINIT(this, QStringLiteral("Druck"));
}

bool DRUCK_WND::checked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QString::fromLatin1(name));
  return b && b->isChecked();
}

QString DRUCK_WND::period() const {
  return lists::periodCode(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date(), checked("CHK3"));
}
bool DRUCK_WND::part2() const { return checked("CHK4"); }

void DRUCK_WND::periodChanged() {
  HOLEDATEN();
  groups.FOREXAMINEES(_ALIST, part2());
  groups.WECHSLEGRUPPE(period(), part2());
}

bool DRUCK_WND::SETUP(quint32 recNo, const QString& givenPeriod, bool part2) {
  _NRECNO = recNo;
  groups._LNEU = false;
  auto* year = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  auto* season = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  auto* part = controlAs<QCheckBox>(QStringLiteral("CHK4"));
  {
    const QSignalBlocker q1(year), q2(season), q3(part);
    QString p = givenPeriod;
    const bool given = !p.isEmpty();
    if (!given) p = ZEITRAUM().left(6);
    lists::setupYearPicker(year, p.left(4).toInt(), !given);
    season->setChecked(p.mid(4, 2) == QLatin1String("WI"));
    season->setText(lists::seasonCaption(season->isChecked()));
    part->setChecked(part2);
    part->setText(lists::partCaption(part2));
  }
  HOLEDATEN();
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);
  controlAs<QDateEdit>(QStringLiteral("DTP2"))->setDate(base::today());
  single_.forget();
  if (recNo != 0 && OPENDB(QStringLiteral("DEVUDAZI"))) {
    lists::CloseExaminees closer;
    xbase::Table& t = *G().GODEVUDAZI;
    if (t.goTo(recNo) && !t.eof()) single_.remember(t, {QStringLiteral("NAME")});
  }
  if (recNo != 0) {
    controlAs<QRadioButton>(QStringLiteral("RDB1"))->setChecked(true);
    controlAs<QLabel>(QStringLiteral("TXT1"))->setText(QString::number(recNo));
    controlAs<QLabel>(QStringLiteral("TXT102"))->setText(QStringLiteral("1"));
    year->setEnabled(false);
    season->setEnabled(false);
    part->setEnabled(false);
  } else {
    control(QStringLiteral("RDB1"))->setEnabled(false);
    controlAs<QRadioButton>(QStringLiteral("RDB2"))->setChecked(true);
  }
  controlAs<QLineEdit>(QStringLiteral("SLE2"))->setText(G().GCPRUEFORT);
  return true;
}

void DRUCK_WND::HOLEDATEN() {
  const QString p = period();
  const bool p2 = part2();
  if (!lists::openExaminees(p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) return;
  lists::CloseExaminees closer;
  _ALIST = examinees(*G().GODEVUDAZI, p, p2);
  controlAs<QLabel>(QStringLiteral("TXT102"))->setText(QString::number(_ALIST.size()));
}

QVector<quint32> DRUCK_WND::examinees(xbase::Table& t, const QString& p, bool p2) {
  QVector<quint32> out;
  const QString tag = p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR");
  if (!t.setOrder(tag)) {
    t.openTag(xbase::findFileNoCase(G().GCDATENPFAD + tag + xbase::tagExtension(t.driver())));
    if (!t.setOrder(tag)) return out;
  }
  const QString periodField = p2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR");
  const QString closedField = p2 ? QStringLiteral("ZU2") : QStringLiteral("ZU1");
  const int iPeriod = t.fieldIndex(periodField), iTrade = t.fieldIndex(QStringLiteral("BERUF")),
            iClosed = t.fieldIndex(closedField);
  if (t.seek(p)) {
    const QString trade = G().GCBERUF;
    for (; !t.eof() && lists::fieldIs(t, iPeriod, p); t.skip()) {
      if (!lists::trimmedFieldIs(t, iTrade, trade)) continue;
      if (t.getLogical(iClosed)) continue;
      out.append(t.recNo());
    }
  }
  t.setOrder(QString());
  return out;
}

void DRUCK_WND::PSHDRUCK() {
  QWidget* button = control(QStringLiteral("PSHDRUCK"));
  button->setEnabled(false);
  const QString place = controlAs<QLineEdit>(QStringLiteral("SLE2"))->text();
  G().GCPRUEFORT = place;
  SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("Pruefort"), place.trimmed());
  DRUCKLISTE();
  if (!isEnded()) button->setEnabled(true);
}

int DRUCK_WND::SEITENEU(AUSGABE& doc, bool full) {
  Globals& g = G();
  lists::newPage(doc);
  const bool p2 = part2();
  const xbase::Table* t = g.GODEVUDAZI && g.GODEVUDAZI->isOpen() ? g.GODEVUDAZI.get() : nullptr;
  auto field = [&](const char* name) { return t ? t->getString(QString::fromLatin1(name)) : QString(); };
  auto pf = [&](const char* p1, const char* p2name) { return field(p2 ? p2name : p1); };
  // The list of one record speaks of that record's trade, whatever the program's is now.
  const QString trade = t ? grading::recordTrade(*t, g.GCBERUF) : g.GCBERUF;
  int h = 0;
  int y = 0;
  if (full) {
    lists::font(doc, g.GNSCHRIFT1, true);
    lists::logo(doc);
    QString title = lists::partTitle(p2, isItTrade(trade));
    const QString wh = field("WH");
    if (wh.left(1).toInt() > 0) title += QStringLiteral("  Wiederholung ") + wh.right(1);
    const QString season = lists::seasonLine(rtrim(pf("JAHR", "JAHR_G")));
    const int seasonAt = lists::rightStart(doc, season, 1000);
    lists::fittedLine(doc, 0, 1, title, 0, seasonAt - 20);
    lists::fittedLine(doc, 0, 2, season, seasonAt);
    lists::fittedLine(doc, 60, 1, QStringLiteral("Fachrichtung ") + lists::tradeName(trade), 0, g.GNSEITEBREITE - 120);
    lists::font(doc, g.GNSCHRIFT2, true);
    h = lists::lineHeight(g.GNSCHRIFTAKT);
    const char* left[] = {"Name:", "Prüf-Nr:", "Strasse:", "Plz-Ort:", "Erfasst:"};
    const char* middle[] = {"Firma:", "Zusatz:", nullptr, "Ausb.Nr:", nullptr};
    for (int i = 0; i < 5; ++i) {
      const int row = 150 + i * h;
      lists::fittedText(doc, 0, row, 145, row + h, 1, QString::fromUtf8(left[i]));
      if (middle[i]) lists::fittedText(doc, 800, row, 945, row + h, 1, QString::fromUtf8(middle[i]));
    }
    const QDate printed = controlAs<QDateEdit>(QStringLiteral("DTP2"))->date();
    const QString date = QStringLiteral("Datum: ") + lists::dateText(printed);
    lists::fittedLine(doc, 150 + 4 * h, 2, date, lists::rightStart(doc, date, 950));
    lists::font(doc, g.GNSCHRIFTAKT, false);
    doc.GDI_LINE(0, 160 + 5 * h, -200000, 160 + 5 * h);
    lists::font(doc, g.GNSCHRIFTAKT, true);
    const int ex = 170 + 5 * h;
    lists::fittedText(doc, 0, ex, 150, ex + h, 1, QStringLiteral("Prüfer 1:"));
    lists::fittedText(doc, 600, ex, 750, ex + h, 1, QStringLiteral("Prüfer 2:"));
    lists::fittedText(doc, 1200, ex, 1350, ex + h, 1, QStringLiteral("Prüfer 3:"));
    const QString values[5][2] = {
        {lists::oneLine(rtrim(field("NAME"))), lists::oneLine(rtrim(field("FIRMA")))},
        {rtrim(pf("PNR", "PNR_G")), lists::oneLine(rtrim(field("INNUNG")))},
        {lists::oneLine(rtrim(field("STRASSE"))), QString()},
        {lists::oneLine(field("PLZ") + u' ' + rtrim(field("ORT"))), lists::oneLine(rtrim(field("AVNR")))},
        {t ? lists::dateText(t->getDate(QStringLiteral("DATUM"))) : QString(), QString()},
    };
    for (int i = 0; i < 5; ++i) {
      const int row = 150 + i * h;
      lists::fittedText(doc, 150, row, 750, row + h, 1, values[i][0]);
      if (!values[i][1].isEmpty()) lists::fittedText(doc, 950, row, 1600, row + h, 1, values[i][1]);
    }
    lists::fittedText(doc, 160, ex, 580, ex + h, 1, pf("P1", "P1_G"));
    lists::fittedText(doc, 760, ex, 1180, ex + h, 1, pf("P2", "P2_G"));
    lists::fittedText(doc, 1360, ex, g.GNSEITEBREITE, ex + h, 1, pf("P3", "P3_G"));
    y = ex;
  } else {
    lists::font(doc, g.GNSCHRIFT2, true);
    h = lists::lineHeight(g.GNSCHRIFTAKT);
    lists::fittedText(doc, 0, 0, 145, h, 1, QStringLiteral("Name:"));
    lists::fittedText(doc, 150, 0, 750, h, 1, lists::oneLine(rtrim(field("NAME"))));
    lists::fittedText(doc, 800, 0, 945, h, 1, QStringLiteral("Prüf-Nr:"));
    lists::fittedText(doc, 950, 0, 1100, h, 1, rtrim(pf("PNR", "PNR_G")));
    y = 0;
  }
  y += 2 * h;
  lists::font(doc, g.GNSCHRIFTAKT, false);
  return y;
}

int DRUCK_WND::TABELLE(const std::shared_ptr<AUSGABE>& doc, int y, const QString& group, int taskRows,
                       const QString& flags, bool p2, bool extra) {
  const TableShape shape = tableShape(taskRows, flags, p2, extra);
  const int n = shape.rows;
  const bool second = flags.contains(u'T') && shape.secondHeading > 0;
  lists::font(*doc, 30, true);
  QVector<int> shaded{1};
  if (second) shaded << shape.secondHeading;
  using lists::GridCell;
  lists::grid(doc, 0, y, 1, n, 150, 50, {1}, {GridCell{1, 1, 5, QStringLiteral("Nr."), 1}});
  QVector<GridCell> nameCells{GridCell{1, 1, 5, QStringLiteral("Teilbereiche"), 1}};
  lists::grid(doc, 150, y, 1, n, 500, 50, shaded, nameCells);
  QVector<GridCell> heads;
  const char* captions[] = {"%", "P1", "P2", "P3", "PSum", nullptr, "/3x%"};
  for (int row : shaded)
    for (int c = 1; c <= 7; ++c)
      if (captions[c - 1]) heads << GridCell{c, row, 0, QString::fromLatin1(captions[c - 1]), 3};
  lists::grid(doc, 650, y, 7, n, 130, 50, shaded, heads);
  lists::framedBox(doc, 1560, y, 240, 50, groups.name(static_cast<int>(num(group).whole())));
  lists::font(*doc, 40, false);
  return y;
}

// One run of the result list: the dialog's choices, the document, the page
// cursor and the working values of the examinee being printed.
class ResultRun {
public:
  explicit ResultRun(DRUCK_WND& w) : w_(w) {}
  void execute();

private:
  // Group page n; false when its weighting rows could not be read.
  bool groupPage(int n);
  void summary();
  // false: the examinee was refused (a notice was shown).
  bool weightCheck();
  void writeBack(int n, const QString& field, const QString& record, bool rowsRead);
  // The pages writeBack computed for the current examinee, written together
  // in one write of the record.
  void flushWriteBack();
  QVector<QPair<QString, QString>> pendingPages_;
  // The run's examinees as they stand in the open table: record numbers
  // remembered since the window opened may belong to others after a
  // colleague's pack, so the single examinee is found again by its key and
  // the period's examinees are read anew. tell: a gone examinee is named.
  QVector<quint32> examineesNow(xbase::Table& t, bool single, bool tell);

  // A text of a row: numbers and captions are printed whole, in a smaller
  // font where the column is too narrow for them.
  void cell(int x1, int x2, int align, const QString& text) { lists::fittedText(*doc_, x1, y_, x2, y_ + 50, align, text); }
  void points(int column, const QString& text) { cell(650 + 130 * column, 780 + 130 * column, 3, text); }
  void font40(bool bold) { lists::font(*doc_, 40, bold); }
  // A row of a carried-over group: the caption in the regular font 40, the
  // three examiners' values and their sum in bold; then the next row.
  void carriedRow(const QString& caption, const std::array<Exact, 3>& values, bool twoDecimals) {
    auto text = [&](const Exact& x) { return twoDecimals ? NT2(x) : NT(x); };
    font40(false);
    cell(155, 645, 2, caption);
    font40(true);
    for (int c = 1; c <= 3; ++c) points(c, text(values[size_t(c - 1)]));
    cell(1170, 1300, 3, text(values[0] + values[1] + values[2]));
    y_ += 50;
  }
  // A sum row of the table: caption (right-aligned), the weight cell when
  // given, the three examiners' values, "PSum" and "/3x%".
  void sumRow(const QString& caption, const QString& weight, const QStringList& examiners, const QString& sum,
              const QString& third) {
    cell(155, 645, 2, caption);
    if (!weight.isNull()) cell(650, 780, 3, weight);
    for (int c = 1; c <= 3; ++c) points(c, examiners.value(c - 1));
    cell(1170, 1300, 3, sum);
    cell(1430, 1560, 3, third);
  }
  void fontNormal() { lists::font(*doc_, G().GNSCHRIFT2, false); }
  QString f(const char* name) const { return table_->getString(QString::fromLatin1(name)); }
  // The row of page 1's tasks: area 1 under the examinee's regulation.
  QString escapeAreaOne() const {
    return QStringLiteral("ESCAPE ") + grading::areaOneName(w_.groups._LNEU, grading::recordTradeOf(f("BERUF"), G().GCBERUF));
  }

  DRUCK_WND& w_;
  std::shared_ptr<AUSGABE> doc_;
  xbase::Table* table_ = nullptr;
  grading::GradingContext context_;
  QString period_;
  bool part2_ = false, chk1_ = false, chk2_ = false, chk5_ = false;
  int y_ = 0;
  // V, T (rows 1-6) and W (1-5), 1-based.
  std::array<std::array<Exact, 6>, 7> V_{};
  std::array<std::array<Exact, 4>, 7> T_{};
  std::array<Exact, 6> W_{};
  // The groups' grades (1-5): of their exact results, as the window's rows.
  std::array<QString, 6> grades_{};
  QString repeat_;
  // What the record stores beside its points, read by the engine: the
  // examiners' values a kept area carries, the part-1 credit.
  grading::StoredFigures stored_;
  bool ownPeriodAndTrade_ = false;
};

QVector<quint32> ResultRun::examineesNow(xbase::Table& t, bool single, bool tell) {
  if (!single) return DRUCK_WND::examinees(t, period_, part2_);
  records::LoadedExaminee who = w_.single_;
  if (!who.isSet()) return w_._NRECNO != 0 ? QVector<quint32>{w_._NRECNO} : QVector<quint32>();
  if (records::findLoaded(t, who)) return {who.recNo()};
  if (tell) INFOBOX(&w_, QStringLiteral("Hinweis"), records::goneText(who));
  return {};
}

void ResultRun::execute() {
  Globals& g = G();
  period_ = w_.period();
  part2_ = w_.part2();
  chk1_ = w_.checked("CHK1");
  chk2_ = w_.checked("CHK2");
  chk5_ = w_.checked("CHK5");
  const bool single = w_.checked("RDB1");
  const QString groupFilter = w_.controlAs<QLineEdit>(QStringLiteral("SLE1"))->text().trimmed();
  g.GLABBRUCH = false;
  lists::setPageValues();
  // The table the examinees of the run need (the variant of their regulation), no other.
  // A run over one record takes that record's trade: the program's may have
  // been changed by another session since the entry window was opened.
  QVector<quint32> now;
  QString runTrade = g.GCBERUF;
  if (OPENDB(QStringLiteral("DEVUDAZI"), true, false)) {
    lists::CloseExaminees closer;
    now = examineesNow(*g.GODEVUDAZI, single, false);
    if (single && now.size() == 1 && g.GODEVUDAZI->goTo(now[0]) && !g.GODEVUDAZI->eof())
      runTrade = grading::recordTrade(*g.GODEVUDAZI, g.GCBERUF);
  }
  w_.groups.FOREXAMINEES(now, part2_);
  if (w_.groups.need != grading::RunTable::None &&
      !PRUEFGRUPPE(&w_, period_, part2_, runTrade, w_.groups.need == grading::RunTable::Regulation2008))
    return;

  grading::GradingContext base = grading::GradingContext::fromGlobals(&w_);
  base.weights = std::make_shared<grading::CachedWeightSource>();
  base.cancel = &g.GLABBRUCH;
  context_ = base;

  doc_ = lists::makeDocument(QStringLiteral("QV"));
  w_.last_ = doc_;
  int printed = 0;
  qsizetype looked = 0;
  bool opened = false;
  QVector<quint32> list;
  if (doc_->DOC_DRUCKER_DIALOG(lists::shellOf(&w_), 1022, 0) && doc_->DOC_DRUCKEN_TRUE() &&
      OPENDB(QStringLiteral("DEVUDAZI"))) {
    opened = true;
    lists::CloseExaminees closer;
    table_ = g.GODEVUDAZI.get();
    list = examineesNow(*table_, single, true);
    table_->setOrder(QString());
    if (single) {
      doc_->DOC_FUSSZEILEN_MODUS();
      lists::font(*doc_, g.GNSCHRIFTAKT, false);
      doc_->TXT_GERICHTET(g.GNSEITEHOEHE, 2, QStringLiteral("Seite %s von %g"));
    }
    doc_->DOC_SEITEN_MODUS();
    const QString periodField = part2_ ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR");
    const QString groupField = part2_ ? QStringLiteral("PGRP_G") : QStringLiteral("PGRP");
    qsizetype i = 0;
    for (; i < list.size(); ++i) {
      desktop::pumpEvents();
      if (!table_->goTo(list[i]) || table_->eof()) continue;
      if (!single) {
        if (!groupFilter.isEmpty() && num(groupFilter) != num(table_->getString(groupField))) continue;
        if (table_->getString(periodField) != period_) continue;
      }
      if (g.GLABBRUCH) break;
      // Part 2 is listed by its pages, as its window reads them, never by a
      // stored points sum (an area without points: listed without a total,
      // "keine Entscheidung"), as the print program lists it.
      const bool withPoints =
          part2_ ? grading::part2Listing(base, *table_).listed
                 : grading::part1ShareOf(grading::storedFigures(*table_, false)) > Exact();
      if (table_->deleted() || !withPoints) {
        INFOBOX(&w_, QStringLiteral("Hinweis"),
                QStringLiteral("Die Ergebnis-Liste für den Prüfling") + kCrLf + f("NAME").trimmed() + kCrLf +
                    QStringLiteral("kann nicht gedruckt werden ! Es sind keine Punkte erfasst !") + kCrLf +
                    QStringLiteral("AVNR. >") + f("AVNR").trimmed() + kCrLf + QStringLiteral("Satz >") +
                    QString::number(table_->recNo()));
        continue;
      }
      // The examinee, graded by its own trade: the weighting tables, the IT
      // rules and the pass decision are those of the record's trade.
      context_ = base.forRecord(*table_);
      context_.currentTrade = context_.gradedTrade;
      g.GLWISOFREI = part2_ && f("G4_G").startsWith(u'F');
      context_.wisoFree = g.GLWISOFREI;
      // An examinee the weight check refuses is not counted: the closing
      // notice says how many reports were output ("6 Berichte von 9"), and a
      // refused examinee has none in the document. Counting it before the
      // check ("7 … von 9") would report a list that was never printed.
      if (part2_ && !weightCheck()) continue;
      ++printed;
      ownPeriodAndTrade_ = table_->getString(periodField) == period_ && f("BERUF").trimmed() == g.GCBERUF;
      y_ = w_.SEITENEU(*doc_, true);
      lists::font(*doc_, g.GNSCHRIFTAKT, true);
      V_ = {};
      T_ = {};
      W_ = {};
      // This examinee's own table.
      w_.groups.need = grading::RunTable::Plain;
      w_.groups._LNEU = grading::recordKunden(*table_, context_);
      w_.groups.WECHSLEGRUPPE(context_, period_, part2_);
      repeat_ = part2_ ? f("G5_G").left(grading::kRepeatFlags) : QString();
      stored_ = grading::storedFigures(*table_, part2_);
      bool complete = true;
      pendingPages_.clear();
      for (int n = 1; n <= (part2_ ? 4 : 5) && complete; ++n) complete = groupPage(n);
      // Every recomputed page of the examinee reaches the record in one write.
      flushWriteBack();
      if (complete) summary();
    }
    looked = i;
    table_ = nullptr;
  }
  // Closing.
  if (g.GLABBRUCH)
    INFOBOX(nullptr, QStringLiteral("Abbruch"), QStringLiteral("Druckvorgang abgebrochen"));
  else if (opened && list.size() >= 2)
    INFOBOX(&w_, QStringLiteral("Hinweis"),
            QString::number(printed) + QStringLiteral(" Berichte von ") + QString::number(looked) +
                QStringLiteral(" ausgegeben."));
  bool output = false;
  if (!g.GLABBRUCH && printed > 0) output = doc_->DOC_VERARBEITEN();
  g.GLABBRUCH = false;
  g.GLWISOFREI = false;
  // The dialog ends only after a run that output its document. A cancelled
  // run ("Abbruch") outputs nothing, not even the pages already built: the
  // dialog stays open with the clerk's choices, so that the run can be
  // started again once its cause (a missing weighting table) is mended,
  // instead of closing as if the list had been printed.
  if (output) w_.ENDDIALOG(1);
}

bool ResultRun::weightCheck() {
  const grading::GroupAnswer all =
      grading::weightRows(context_, QStringLiteral("1"), true, f("JAHR_G"), true, f("BERUF").trimmed(),
                          grading::gradedBy2008Table(true, grading::recordTradeOf(f("BERUF"), context_.currentTrade),
                                                     table_->getLogical(QStringLiteral("VNEU"))));
  if (all.missing || all.rows.size() < 31) {
    G().GLABBRUCH = true;
    INFOBOX(&w_, QStringLiteral("Fehler"),
            f("NAME").trimmed() + kCrLf +
                QStringLiteral("die Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung."));
    return false;
  }
  bool equal = true;
  QStringList lines;
  for (int k = 1; k <= 4; ++k) {
    const QString tableWeight = all.rows[27 + k - 1].value(2);
    const QString stored = f(QStringLiteral("G%1_G").arg(k).toLatin1().constData())
                               .mid(grading::kWeightTextCol - 1, grading::kWeightTextWidth);
    // A kept area keeps the weight it was graded with: no line of the box.
    if (!grading::measuredToday(f("G5_G"), k)) continue;
    lines << tableWeight + QStringLiteral(" <> ") + stored;
    if (k == 4 && G().GLWISOFREI) continue;
    const QString page = f(QStringLiteral("G%1_G").arg(k).toLatin1().constData());
    if (grading::storedWeightDiffers(f("G5_G"), k, page, num(tableWeight))) equal = false;
  }
  if (equal) return true;
  INFOBOX(&w_, QStringLiteral("Fehler"),
          f("NAME").trimmed() + kCrLf +
              QStringLiteral("Die Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung für diesen "
                             "Prüfling umgeschaltet.") +
              kCrLf + QStringLiteral("Rechnen und speichern Sie im T2-Dialog neu.") + kCrLf + lines.join(kCrLf));
  return false;
}

bool ResultRun::groupPage(int n) {
  const Globals& g = G();
  const QString field = part2_ ? QStringLiteral("G%1_G").arg(n) : QStringLiteral("G%1").arg(n);
  const QString F = table_->getString(field);
  const bool carried = part2_ && !grading::measuredToday(repeat_, n);
  const bool sumsEmpty = grading::keptValuesBlank(stored_);
  // A part-1 page counts the phases its tab page keeps once loaded.
  const PointArray D = part2_ ? LIESDATEN(F, carried && sumsEmpty)
                              : grading::part1PointsLoaded(context_.forRecord(*table_), LIESDATEN(F));
  const QString flags = part2_ ? F.mid(grading::kFlag1Col - 1, 2).leftJustified(2, u' ')
                               : QString(D.flag1 ? u'T' : u'F') + QString(D.flag2 ? u'T' : u'F');
  const bool hasT = flags.contains(u'T');

  const grading::GroupAnswer answer =
      grading::weightRows(context_, QString::number(n), false, period_, part2_, QString(), w_.groups._LNEU);
  if (answer.missing || answer.rows.size() < 8) {
    G().GLABBRUCH = true;
    return false;
  }
  const grading::TextRows& G8 = answer.rows;
  auto Gc = [&](int r, int c) { return G8[r - 1].value(c - 1); };
  int t = static_cast<int>(num(Gc(7, 3)).whole());
  t = std::clamp(t, 0, 5);
  auto Dk = [&](int k) { return D.at(k); };
  const grading::ResultArray R = grading::computePage(context_, D, G8, part2_, carried);
  Exact weight = num(Gc(8, 3));
  // A kept page 1 as the engine grades it: its examiners' values are those
  // of the layout it was graded with (the 70/30 combination of trades 1-5,
  // the examiners' own page values of the IT trades).
  grading::KeptPage keptOne;
  grading::TextRows keptView;
  // The record's own grading context (its trade), for a kept page.
  const grading::GradingContext rc = carried ? context_.forRecord(*table_) : context_;
  if (carried) {
    // The table the kept page was graded with: where none fits, the list
    // shows the stored result and says once, as information, which is missing.
    const grading::KeptTable kept = grading::keptTable(rc, n, F, f("ANFORD"), stored_.weightedSums, f("VPJAHR"), f("JAHR_G"),
                                                       grading::recordTrade(*table_, rc.currentTrade),
                                                       grading::recordKunden(*table_, rc));
    grading::noteKeptTable(rc, kept);
    keptView = kept.view;
    weight = grading::countedWeight(repeat_, n, F, weight, keptView);
    if (n == 1) keptOne = grading::keptPage(rc, 1, F, stored_.weightedSums, weight, &kept.view);
  }
  if (carried) t = 0;

  if (!chk2_) {
    const int rows = carried ? 0 : (part2_ && n == 1 ? t + 1 : t);
    const QString tableFlags = carried ? QStringLiteral("  ") : flags;
    // Every row of the group lies inside its table: the table's height is
    // the height the group takes on the page.
    const int height = 50 * tableShape(rows, tableFlags, part2_, hasT || n == 1).rows;
    if (y_ + height >= g.GNSEITEHOEHE) y_ = w_.SEITENEU(*doc_, chk1_);
    w_.TABELLE(doc_, y_, QString::number(n), rows, tableFlags, part2_, hasT || n == 1);
    const int y0 = y_;
    fontNormal();
    if (!carried) {
      for (int r = 1; r <= t; ++r) {
        y_ = y0 + 50 * r;
        cell(5, 150, 1, Gc(r, 1));
        cell(155, 645, 1, Gc(r, 2));
        cell(650, 770, 3, NT(Gc(r, 3)));
        if (part2_ && Gc(r, 2).trimmed().contains(QStringLiteral("Fachgespräch"))) cell(1600, 1650, 3, QStringLiteral("*M"));
      }
      font40(true);
      y_ = y0 + 50;
      for (int r = 1; r <= t; ++r) {
        for (int c = 1; c <= 3; ++c) points(c, Dk(3 * (r - 1) + c));
        cell(1170, 1300, 3, NT(R[r]));
        cell(1430, 1560, 3, NT(R[13 + r]));
        y_ += 50;
      }
      if (t >= 2) {
        y_ += 50;
        sumRow(QStringLiteral("gw.Schnitt je Prüfer S"), NT(Gc(6, 3)), {NT2(R[22]), NT2(R[23]), NT2(R[24])},
               NT2(R[25]), NT(R[26]));
        if ((part2_ && n >= 2) || (!part2_ && !hasT)) cell(1600, 1650, 3, QStringLiteral("*S"));
      } else {
        y_ -= 50;
      }
    }
  }
  // Group values.
  auto& v = V_[n];
  v = {Exact(), R[25], R[26], R[22], R[23], R[24]};
  y_ += 50;
  if (!chk2_) fontNormal();
  if (hasT) {
    if (!chk2_ && !carried) {
      cell(155, 645, 1, part2_ ? QStringLiteral("mündl.Ergänzungsprüfung") : QStringLiteral("situative Gesprächsphase"));
      if (flags[0] == u'T') {
        y_ += 50;
        cell(650, 780, 3, NT(Gc(6, 1)));
        if (part2_) cell(1600, 1650, 3, QStringLiteral("*M"));
        font40(true);
        for (int c = 1; c <= 3; ++c) points(c, Dk(15 + c));
        cell(1170, 1300, 3, NT(R[6]));
        cell(1430, 1560, 3, NT(R[27]));
      }
      fontNormal();
      if (flags[1] == u'T') {
        y_ += 50;
        cell(650, 780, 3, NT(Gc(7, 1)));
        font40(true);
        for (int c = 1; c <= 3; ++c) points(c, Dk(18 + c));
        cell(1170, 1300, 3, NT(R[7]));
        cell(1430, 1560, 3, NT(R[28]));
      }
      font40(true);
      y_ += 50;
      if (!part2_) {
        sumRow(QStringLiteral("Summe M"), NT(R[50]), {NT(R[11]), NT(R[12]), NT(R[13])}, NT(R[20]), NT(R[29]));
        y_ += 50;
        sumRow(QStringLiteral("gw.Schnitt je Prüfer M"), QString(), {NT2(R[30]), NT2(R[31]), NT2(R[32])}, NT2(R[33]),
               NT(R[34]));
        y_ += 50;
        sumRow(QStringLiteral("Summe S+M"), NT(R[50] + num(Gc(6, 3))), {NT2(R[35]), NT2(R[36]), NT2(R[37])},
               NT2(R[38]), NT(R[39]));
        y_ += 50;
        sumRow(QStringLiteral("Summe bereinigt /1,") + NT(R[50]), QString(), {NT(R[40]), NT(R[41]), NT(R[42])},
               NT(R[43]), NT(R[44]));
        y_ += 50;
      }
      sumRow(QStringLiteral("gw.Schnitt je Prüfer S+M"), QString(), {NT2(R[45]), NT2(R[46]), NT2(R[47])}, NT2(R[48]),
             NT(R[49]));
      if (!part2_) cell(1600, 1650, 3, QStringLiteral("*S"));
      y_ += 50;
    }
    v = {Exact(), R[48], R[49], R[45], R[46], R[47]};
  }
  T_[n][1] = v[1];
  W_[n] = weight;
  // The page's points as the window shows them: the page reports its sum
  // with two decimals, the window weighs that to two decimals.
  v[1] = Exact::mulDivRounded(R2(v[1]), weight, Exact(100), 2);
  v[2] = (v[2] * weight / Exact(100)).rounded(3);

  if (carried) {
    // The kept value rounded once, as every road shows it: a stored 13,495
    // is 13,50 of 45 and 30 %, as its twin storing 13,50, not 29,99 %.
    v[1] = grading::keptPoints(F);
    v[2] = (v[1] / Exact(3)).rounded(3);
    if (v[1] > Exact() && weight > Exact()) T_[n][1] = (v[1] * Exact(100) / weight).rounded(3);
    const auto keptValues = [&](bool discussion) {
      const std::array<Exact, 3> values = grading::keptExaminerValues(stored_, n, discussion);
      for (int k = 0; k < 3; ++k) v[3 + k] = values[static_cast<size_t>(k)];
    };
    if (n >= 2) {
      if (!sumsEmpty) keptValues(false);
      if (!chk2_) carriedRow(QStringLiteral("schriftlich"), {v[3], v[4], v[5]}, false);
      if (hasT) {
        for (int k = 3; k <= 5; ++k) v[k] = R2((v[k] * Exact(2) + num(Dk(13 + k))) / Exact(3));
        if (!chk2_) carriedRow(QStringLiteral("mündlich"), {num(Dk(16)), num(Dk(17)), num(Dk(18))}, false);
      }
    } else {
      if (!sumsEmpty) keptValues(false);
      if (!chk2_) carriedRow(escapeAreaOne(), {v[3], v[4], v[5]}, true);
      if (!sumsEmpty) keptValues(true);
      // Without stored discussion values the discussion's points are those
      // of its row under the layout the page was graded with, as the print
      // program shows them.
      if (!grading::keptDiscussionStored(stored_)) {
        const grading::PointArray stored = grading::readPageRecord(F).points;
        const int row = grading::keptDiscussionRow(F, keptView);
        if (row >= 1)
          for (int k = 0; k < 3; ++k) v[3 + k] = num(stored.at(3 * (row - 1) + 1 + k));
      }
      if (!chk2_) carriedRow(QStringLiteral("Fachgespräch"), {v[3], v[4], v[5]}, false);
      if (!sumsEmpty)
        for (int k = 0; k < 3; ++k) v[3 + k] = num(keptOne.sRow[static_cast<size_t>(k)]);
    }
  }
  // The group's grade: the grade of the page's exact result of 300, the one
  // its save stores beside the weighted points and the window's row shows,
  // not of the weighted points rounded to two decimals (a page result of
  // 200,99 is grade 4 beside 100,50 of 150, which are 67,00 %); a kept page
  // the grade of the result it carries over, as the grading engine shows it.
  grades_[static_cast<size_t>(n)] = QStringLiteral(" ");
  if (weight > Exact() && v[1] > Exact()) {
    if (carried) {
      const grading::KeptPage kept =
          n == 1 ? keptOne : grading::keptPage(rc, n, F, stored_.weightedSums, weight, keptView.size() >= 8 ? &keptView : nullptr);
      // The grade the area carries from the attempt that examined it (blank
      // or stale: the grade of its exact points under its table).
      grades_[static_cast<size_t>(n)] =
          grading::keptAreaGrade(F, kept.sum, weight, [&]() -> std::optional<Exact> {
            if (F.startsWith(grading::kExemptMark)) return std::nullopt;
            return grading::examinedAreaResult(rc, keptView, F);
          }).grade;
    } else {
      grades_[static_cast<size_t>(n)] = NOTE(T_[n][1]);
    }
  }
  // Group result.
  T_[n][2] = v[1];
  T_[n][3] = v[2];
  if (!chk2_) {
    font40(true);
    cell(155, 645, 1, QStringLiteral("Gruppe bewertet ") + NT(weight.str(6, 3)) + u'%');
    cell(1170, 1300, 3, NT(v[1]));
    cell(1430, 1560, 3, NT(v[2]));
    if (carried && (n == 1 || hasT))
      for (int c = 1; c <= 3; ++c) points(c, NT(v[2 + c]));
    y_ += 50;
    if (part2_ && n == 1 && !carried) {
      cell(155, 645, 2, escapeAreaOne());
      cell(650, 780, 3, NT(R[54]));
      for (int c = 1; c <= 3; ++c) points(c, NT(R[50 + c]));
      cell(1170, 1300, 3, NT(R[51] + R[52] + R[53]));
      cell(1600, 1800, 3, QStringLiteral("*S 100%"));
      y_ += 50;
    }
  }
  y_ += 50;
  if (y_ + 500 >= g.GNSEITEHOEHE) y_ = w_.SEITENEU(*doc_, chk1_);
  writeBack(n, field, F, true);
  return true;
}

void ResultRun::writeBack(int n, const QString& field, const QString& record, bool rowsRead) {
  // Only values formed from the examinee's own weighting table are stored:
  // the list's period and trade are the examinee's, and the rows were read.
  if (!rowsRead || !ownPeriodAndTrade_) return;
  // A kept area is never written again.
  if (part2_ && !grading::measuredToday(repeat_, n)) return;
  const QString tail = record.mid(grading::kWeightCol - 1);
  if (!chk5_ && !tail.trimmed().isEmpty()) return;
  const int width = part2_ ? grading::kPage2Width : grading::kPage1Width;
  QString text = record.left(grading::kWeightCol - 1).leftJustified(grading::kWeightCol - 1, u' ') +
                 W_[n].str(grading::kWeightWidth, 0).right(grading::kWeightWidth) +
                 grading::buildPageTail(V_[n][1], NOTE(T_[n][1]).left(1));
  if (part2_) text += weightText6(W_[n]);
  text = text.left(width);
  pendingPages_.append({field, text});
}

void ResultRun::flushWriteBack() {
  const QVector<QPair<QString, QString>> pages = std::exchange(pendingPages_, {});
  if (pages.isEmpty()) return;
  if (LOCK(&w_, table_, QStringLiteral("R"))) {
    table_->updateWith([&pages](xbase::Table& t) {
      bool ok = true;
      for (const auto& [field, text] : pages) ok = t.putString(field, text) && ok;
      return ok;
    });
    table_->unlock();
  }
}

void ResultRun::summary() {
  Globals& g = G();
  if (y_ + 600 >= g.GNSEITEHOEHE) y_ = w_.SEITENEU(*doc_, chk1_);
  lists::font(*doc_, g.GNSCHRIFT2, true);
  const int h = lists::lineHeight(g.GNSCHRIFTAKT);
  cell(0, 1200, 1, QStringLiteral("Zusammenfassung und Benotung"));
  y_ += 2 * h;
  struct Col { int x1, x2; const char* text; };
  const Col heads[] = {{550, 670, "P1"},         {680, 800, "P2"},        {810, 930, "P3"},
                       {1000, 1195, "bw.Punkte"}, {1200, 1395, "max.Pkt."}, {1400, 1595, "Bew.%"},
                       {1600, 1795, "Note"}};
  for (const Col& c : heads) cell(c.x1, c.x2, 1, QString::fromLatin1(c.text));
  const int groups = part2_ ? 4 : 5;
  const int y = y_;
  auto at = [&](int row, int x1, int x2, const QString& text) {
    lists::fittedText(*doc_, x1, y + 50 * row, x2, y + 50 * (row + 1), 1, text);
  };
  for (int i = 1; i <= groups; ++i) {
    // The weight as the table holds it, with the decimal comma of every other
    // number of the list (an exempt WiSo page reads "0.00" from the weighting).
    at(i, 0, 540, QString(w_.groups.weight(i)).replace(u'.', u',') + QStringLiteral("% ") + w_.groups.name(i));
    at(i, 550, 670, NT(V_[i][3]));
    at(i, 680, 800, NT(V_[i][4]));
    at(i, 810, 930, NT(V_[i][5]));
  }
  T_[6][2] = Exact();
  T_[6][3] = Exact();
  // The sums add what the lines above print (two decimals), as the window adds its cells.
  std::array<Exact, 6> printed{};
  for (int i = 1; i <= groups; ++i) {
    const Exact max = W_[i] * Exact(3);
    printed[static_cast<size_t>(i)] = R2(T_[i][2]);
    at(i, 1000, 1195, NT(T_[i][2].str(6, 2)));
    at(i, 1200, 1395, NT(max.str(6, 2)));
    const Exact p = W_[i].isZero() ? Exact() : T_[i][2] / max * Exact(100);
    at(i, 1400, 1595, NT(R2(p)));
    at(i, 1600, 1795, grades_[static_cast<size_t>(i)]);
    T_[6][2] += printed[static_cast<size_t>(i)];
  }
  // No grade of part 2 or of its block without a verdict of today (an area
  // without points): the sums are printed, their grades left blank.
  const bool decided2 = !part2_ || grading::storedVerdict(context_.forRecord(*table_), *table_).today();
  if (part2_) {
    y_ += 50;
    const int row = y_ + 200;
    auto atRow = [&](int x1, int x2, const QString& text) { lists::fittedText(*doc_, x1, row, x2, row + 50, 1, text); };
    atRow(0, 540, QStringLiteral("Summe Block 2"));
    const Exact block = T_[6][2] - printed[1];
    atRow(1000, 1195, NT(block.str(8, 2)));
    T_[6][3] = (W_[2] + W_[3] + W_[4]) * Exact(3);
    atRow(1200, 1395, NT(T_[6][3].str(8, 2)));
    const Exact p = block / T_[6][3] * Exact(100);
    atRow(1400, 1595, NT(R2(p).str(5, 2)));
    // The grade of the block's points, whatever per cent is printed beside it.
    if (decided2) atRow(1600, 1795, grading::part2GradeOf(block, T_[6][3]));
  }
  // Total line.
  y_ += 300;
  y_ += 10;
  doc_->GDI_LINE(0, y_, -200000, y_);
  y_ += 10;
  Exact m(300);
  if (g.GLWISOFREI) m = T_[6][3] + W_[1] * Exact(3);
  Exact percent = R2(T_[6][2] / m * Exact(100));
  QString partGrade = grading::part2GradeOf(T_[6][2], m);
  if (part2_) {
    // Part 2 shows the per cent of its window, with the grade of its points.
    const grading::ExamineeGrade graded = grading::gradeExamineePart2(context_, *table_);
    if (graded.part2 && graded.panel2.total().filled()) {
      // One per cent with its grade (exempt from WiSo: of what can be reached).
      const grading::PanelRow& row = graded.panel2.total();
      percent = R2(num(row.percent));
      partGrade = row.grade;
    }
    if (!decided2) partGrade.clear();
  }
  cell(160, 995, 1, QStringLiteral("Summe bew.Punkte ") + NT(m.str(6, 2)) + QStringLiteral("/ % / Note"));
  cell(1000, 1195, 1, NT(T_[6][2].str(8, 2)));
  cell(1200, 1395, 1, NT(m.str(8, 2)));
  cell(1400, 1595, 1, NT(percent.str(6, 2)));  // (100,00 needs six places)
  cell(1600, 1795, 1, partGrade);
  if (context_.itTrade()) {
    // The IT trades' final result is the per cent above. A stored one the
    // pages no longer give (an examinee exempt from WiSo stored under the
    // older reading (A + B) / 3) is named, as a share of trades 1 to 5 is.
    if (part2_) {
      const grading::StoredVerdict verdict = grading::storedVerdict(context_.forRecord(*table_), *table_);
      if (verdict.today() && !verdict.shareFollows) {
        y_ += 50;
        lists::fittedLine(*doc_, y_, 3, QStringLiteral("Gespeichertes Ergebnis Teil 2 (") + verdict.storedShare.text(2) +
                                       QStringLiteral(") passt nicht zu den Seiten: im T2-Dialog neu speichern."));
      }
    }
    return;
  }

  y_ += 50;
  cell(160, 995, 1, QStringLiteral("Anrechnung zur Davuzodizavirur "));
  if (!part2_) {
    cell(1000, 1400, 1, NT(grading::part1ShareOf(stored_).str(6, 2)) + QStringLiteral(" von 40 %"));
    return;
  }
  // The final value and the pass decision are the part-2 window's, found
  // again from the stored record by the grading engine. The share shows its
  // three decimals (TXT7) and the credit its own, so that the two lines add
  // up to the final value. A stored share that no longer follows from the
  // pages is named, and the pages' values are printed, as every window shows.
  const grading::StoredVerdict verdict = grading::storedVerdict(context_.forRecord(*table_), *table_);
  // Without today's totals (an area without points) there is no part-2
  // share, final value or decision to print: the list says so, and names a
  // stored OK beside it, never a points sum an earlier save left.
  const bool decided = verdict.today();
  const bool stale = verdict.totals && !verdict.shareFollows;
  const Exact share = stale ? verdict.pagesShare : verdict.share;
  if (decided) cell(1000, 1400, 1, share.str(7, 3) + QStringLiteral(" von 60 %"));
  y_ += 50;
  cell(160, 995, 1, QStringLiteral("Anrechnung zur Davuzodizavirur aus Teil 1 "));
  QString credit = verdict.credit.str(6, g.GLWISOFREI ? 3 : 2) + QStringLiteral(" von 40 %");
  if (g.GLWISOFREI)
    credit += QStringLiteral(" - (") + verdict.storedCredit.trimmed() + QStringLiteral(") /") + grading::reachText(verdict.reach) +
              QStringLiteral(" aus WiSo");
  cell(1000, 1800, 1, credit);
  if (stale && decided) {
    y_ += 50;
    lists::fittedLine(*doc_, y_, 3, QStringLiteral("Gespeicherter Anteil Teil 2 (") + verdict.storedShare.text(2) +
                                   QStringLiteral(") passt nicht zu den Seiten: im T2-Dialog neu speichern."));
  }

  // Overall result of the journeyman's examination: two rows, and the line
  // on the contradicted pass flag when there is one.
  PassArray pass = verdict.pass;
  pass[9] = share;
  const Exact total = stale ? R2(share + verdict.credit) : verdict.finalValue;
  const QString grade = NOTE((total * Exact(3)).text(2));
  // The pass decision is today's (the text below), not an OK an earlier
  // version may have stored otherwise: the line says why a sufficient
  // grade does not pass.
  const grading::PassOutcome outcome = grading::judgePass(context_, pass, true, w_.groups._LNEU, T_[1][1]);
  const bool contradicted = decided && !(verdict.judged && outcome.passed) && num(grade) < Exact(5);
  if (y_ + (contradicted ? 200 : 150) >= g.GNSEITEHOEHE) y_ = w_.SEITENEU(*doc_, chk1_);
  lists::font(*doc_, g.GNSCHRIFT2, true);
  if (decided) {
    y_ += 50;
    cell(160, 995, 1, QStringLiteral("Gesamtergebnis der Davuzodizavirur "));
    cell(1000, 1400, 1, total.str(6, 2) + QStringLiteral(" von 100 %"));
    y_ += 50;
    cell(160, 995, 1, QStringLiteral("Gesamt-Note der Davuzodizavirur "));
    cell(1000, 1400, 1, grade);
  }
  if (contradicted) {
    y_ += 50;
    lists::fittedLine(*doc_, y_, 3, QStringLiteral("obwohl Gesamtnote ") + grade +
                                   QStringLiteral(" ist die Prüfung nicht bestanden, siehe Folgetext."));
  }
  y_ += 50;
  const QString text =
      decided ? outcome.text
              : (verdict.missing == grading::NoVerdict::Incomplete ? QStringLiteral("Teil 2 nicht kpl. erfasst")
                                                                   : QStringLiteral("Punktesumme fehlt")) +
                    QStringLiteral(": keine Entscheidung über das Bestehen.") +
                    (verdict.storedOk ? QStringLiteral(" Gespeichert ist \"bestanden\"; im T2-Dialog vervollständigen.")
                                      : QString());
  const QStringList lines = lists::wrapToChars(text, 100);
  const int n = int(lines.size());
  // The lines start 100 below the cursor, 50 apart, each a line of the font high.
  if (y_ + 50 * (n + 1) + lists::lineHeight(g.GNSCHRIFT2) >= g.GNSEITEHOEHE) y_ = w_.SEITENEU(*doc_, chk1_);
  lists::font(*doc_, g.GNSCHRIFT2, true);
  y_ += 50;
  for (int l = 1; l <= n; ++l) lists::fittedLine(*doc_, y_ + 50 * l, 1, lines[l - 1]);
  y_ += 50 * n;
}

void DRUCK_WND::DRUCKLISTE() {
  ResultRun run(*this);
  run.execute();
}

void DRUCKEN(Window* shell, quint32 recNo, const QString& period, bool part2) {
  DRUCK_WND w(shell);
  if (w.SETUP(recNo, period, part2)) w.SHOW();
}

} // namespace qv::ergebnisliste
