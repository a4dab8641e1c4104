#include "printprogram/druckprogramm_wnd.h"
#include "platform/desktop/help.h"

#include "grading/keptarea.h"
#include "grading/listchoice.h"
#include "grading/storedfigures.h"

#include "dialogs/dialogstyle.h"
#include "tables/loadedexaminee.h"
#include "dialogs/listview.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "printing/listpage.h"
#include "printprogram/holensdaten.h"
#include "printprogram/varianten.h"
#include "printprogram/vorl_wnd.h"
#include "printprogram/vorlagen.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "settings/registry.h"
#include "settings/strings.h"
#include "shell/helpabout.h"
#include "tables/opendb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

namespace qv::druck {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

namespace {

// A weighting table read without any box: missing is only an empty answer.
class QuietWeights final : public grading::WeightSource {
public:
  Answer get(const QString& period, const QString& relativeName) override {
    return {grading::loadWeightTable(period, relativeName, false), false};
  }
};
const QString kCrLf = QStringLiteral("\r\n");
constexpr auto S = [](const char* s) { return QString::fromUtf8(s); };

// The texts of the controls that a run keeps still, so that the list cannot
// change under it.
const char* const kRunLocked[] = {"DTP1", "CHK1", "CHK2", "LISTVIEW1", "RDB1", "RDB2", "SLE1",
                                  "RDB3", "RDB4",  "RDB5", "RDB6",      "PSHFORM"};

// Whether the current record gets a form, and its points sum as the box
// names it: part 1 by its stored credit; part 2 by its pages, as the main
// program's result list lists it, never by a stored part-2 share (the points
// sum named is today's share, 0 without a verdict of today).
grading::Part2Listing punkteDesSatzes(const grading::GradingContext& context, const xbase::Table& t, bool part2) {
  if (part2) return grading::part2Listing(context, t);
  const Exact pp = grading::part1ShareOf(grading::storedFigures(t, false));
  return {pp > Exact(), pp};
}
} // namespace

DRUCK_WND::DRUCK_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Druck_wnd"), QStringLiteral("Zovidivi-Veziv"), QSize(520, 284)) {
  setWindowIcon(programIcon());
  buildControls({
      {"LISTVIEW1", 120, ControlKind::ListView, 6, 6, 260, 270, QString(), 0, {}},
      {"RBG1", 106, ControlKind::Group, 273, 6, 160, 104, S("Datenbank Prüfung-Auswahl"), 0, {}},
      {"TXT128", 128, ControlKind::Text, 286, 24, 38, 12, S("Zeitraum"), CS::VCenter, {}},
      {"DTP1", 102, ControlKind::Date, 326, 24, 34, 12, QString(), 0, {}},
      {"CHK1", 103, ControlKind::Check, 360, 24, 60, 12, lists::seasonCaption(false), 0, {}},
      {"CHK2", 104, ControlKind::Check, 286, 36, 134, 13, lists::partCaption(false), 0, {}},
      {"TXT121", 121, ControlKind::Text, 286, 55, 38, 12, S("Prüflinge"), CS::VCenter, {}},
      {"TXT102", 125, ControlKind::Text, 326, 55, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {"TXT124", 124, ControlKind::Text, 353, 55, 38, 12, S("druckbar"), CS::VCenter, {}},
      {"TXT104", 127, ControlKind::Text, 393, 55, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {"RDB1", 107, ControlKind::Radio, 286, 73, 114, 13, S("nur ausgewählte Prüflinge"), 0, {}},
      {"RDB2", 108, ControlKind::Radio, 286, 86, 119, 12, S("alle Prüflinge der Gruppe (0-99)"), 0, {}},
      {"SLE1", 101, ControlKind::Edit, 405, 86, 17, 12, QString(), 0, {}},
      {"TXT129", 129, ControlKind::Text, 293, 116, 70, 13, S("Tag der Prüfung"), CS::VCenter, {}},
      {"DTP2", 105, ControlKind::Date, 366, 116, 54, 13, QString(), 0, {}},
      {"TXT122", 122, ControlKind::Text, 293, 135, 58, 12, S("Ort der Prüfung"), CS::VCenter, {}},
      {"SLE2", 100, ControlKind::Edit, 353, 135, 67, 12, QString(), 0, {}},
      {"CHK3", 109, ControlKind::Check, 320, 147, 100, 13, S("Ort und Datum drucken ?"), 0, {}},
      {"RBG2", 110, ControlKind::Group, 273, 166, 160, 110, S("Formular-Art"), 0, {}},
      {"MLE1", 119, ControlKind::MultiEdit, 280, 178, 146, 37, QString(), CS::ReadOnly | CS::Disabled, {}},
      {"RDB3", 111, ControlKind::Radio, 293, 221, 93, 12, S("Niederschrift"), 0, {}},
      {"RDB4", 112, ControlKind::Radio, 293, 233, 93, 13, S("Zeugnis"), 0, {}},
      {"RDB5", 113, ControlKind::Radio, 293, 246, 80, 12, S("Tabelle CSV"), 0, {}},
      {"RDB6", 114, ControlKind::Radio, 293, 258, 87, 12, S("Tabelle ESCAPE CSV"), 0, {}},
      wrapButton("PSHDRUCK", 116, 400, 221, 26, 25, S("Drucken")),
      {"PSHHELPABOUT", 117, ControlKind::Button, 440, 6, 73, 12, S("Info"), 0, {}},
      {"PSHFORM", 118, ControlKind::Button, 440, 24, 75, 12, S("Formulare bearbeiten"), 0, {}},
      {"CHK4", 131, ControlKind::Check, 440, 49, 73, 12, S("Winword .DOCX"), 0, {}},
      {"CHK5", 132, ControlKind::Check, 440, 67, 73, 13, S("Druck Vorlage"), 0, {}},
      {"BAR1", 130, ControlKind::Progress, 446, 178, 67, 12, QString(), 0, {}},
      {"TXT123", 123, ControlKind::Text, 446, 190, 38, 13, S("gedruckt"), CS::VCenter, {}},
      {"TXT103", 126, ControlKind::Text, 486, 190, 27, 13, QString(), CS::AlignCenter | CS::VCenter, {}},
      wrapButton("PSHCANCEL", 115, 486, 252, 27, 24, S("A&bbrechen")),
  });
  // The two radio groups are separate choices.
  for (const char* n : {"RDB3", "RDB4", "RDB5", "RDB6"}) controlAs<QRadioButton>(n)->setAutoExclusive(false);
  auto* kinds = new QButtonGroup(this);
  for (const char* n : {"RDB3", "RDB4", "RDB5", "RDB6"}) kinds->addButton(controlAs<QRadioButton>(n));
  auto* sel = new QButtonGroup(this);
  for (const char* n : {"RDB1", "RDB2"}) {
    controlAs<QRadioButton>(n)->setAutoExclusive(false);
    sel->addButton(controlAs<QRadioButton>(n));
  }
  auto* group = controlAs<QLineEdit>("SLE1");
  group->setMaxLength(2);
  group->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), group));
  markWritable(group);
  auto* place = controlAs<QLineEdit>("SLE2");
  place->setMaxLength(30);
  markWritable(place);
  for (const char* n : {"TXT102", "TXT104", "TXT103"}) valueBox(controlAs<QLabel>(n), G().GOBRUSHWEISS);
  for (const char* n : {"CHK1", "CHK3", "CHK4", "CHK5"}) controlAs<QCheckBox>(n)->setLayoutDirection(Qt::RightToLeft);
  controlAs<QWidget>("RDB3")->setToolTip(S("erstellt Niederschriften gemäß DHKT-Formular-Ausschuss"));
  controlAs<QWidget>("RDB4")->setToolTip(S("erstellt Zeugnisse gemäß DHKT-Formular-Ausschuss"));
  controlAs<QWidget>("RDB5")->setToolTip(S("Erstellt Tabellen ähnlich Niederschrift (Excel)"));
  controlAs<QWidget>("RDB6")->setToolTip(S("erstellt Tabelle zur Punkte-Übergabe an ESCAPE"));
  controlAs<QWidget>("PSHFORM")->setToolTip(S("Dokumentenvorlagen bearbeiten"));
  controlAs<QWidget>("CHK4")->setToolTip(S("Alle MS-Winword Dokumente als .DOCX ausgeben"));
  controlAs<QWidget>("CHK5")->setToolTip(S("Die Dokumente auf der Vorlage \"Start.dot\" beginnen"));
  setButtonPicture(controlAs<QPushButton>("PSHDRUCK"), qv::DRUCKEN(), S("Drucken der Liste"));
  setButtonPicture(controlAs<QPushButton>("PSHCANCEL"), druck::RAUS(), S("Abbrechen - Fenster schliessen"));
  auto* bar = controlAs<QProgressBar>("BAR1");
  bar->setTextVisible(false);
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: #000080; } QProgressBar::chunk { background: #008000; }"));
  lists::setupYearPicker(controlAs<QDateEdit>("DTP1"), base::today().year(), false);
  controlAs<QDateEdit>("DTP2")->setDate(base::today());

  auto* list = controlAs<QTreeWidget>("LISTVIEW1");
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setRootIsDecorated(false);
  CREATELVCOLUMNS(list,
                  {{S("Jahr"), "JAHR", 6, 0}, {S("PrüfNr."), "PRNR", 6, 1}, {S("Name"), "NAME", 16, 0},
                   {S("Gruppe"), "PGRP", 5, 1}, {S("WH"), "WH", 4, 2}, {S("Teil"), "TEIL", 4, 2}},
                  RecNoColumn::With);
  list->header()->setSectionsClickable(true);
  connect(list->header(), &QHeaderView::sectionClicked, this, [this](int c) { LISTVIEWCOLUMNCLICK(c); });
  // A click into the list, also into its empty area, is judged after it.
  class ClickFilter : public QObject {
  public:
    ClickFilter(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) f_();
      return false;
    }
  private:
    std::function<void()> f_;
  };
  list->viewport()->installEventFilter(new ClickFilter(list, [this] { LISTVIEWMOUSEBUTTONDOWN(); }));

  onClick("PSHDRUCK", [this] { PSHDRUCK(); });
  onClick("PSHCANCEL", [this] { PSHCANCEL(); });
  onClick("PSHHELPABOUT", [this] { PSHHELPABOUT(); });
  onClick("PSHFORM", [this] { PSHFORM(); });
  for (const char* n : {"RDB1", "RDB2", "RDB3", "RDB4", "RDB5", "RDB6", "CHK1", "CHK2", "CHK3", "CHK4", "CHK5"}) {
    const QString name = QString::fromLatin1(n);
    onClick(name, [this, name] {
      resetProgress();
      if (name == "RDB2") {
        controlAs<QTreeWidget>("LISTVIEW1")->clearSelection();
        control("RDB1")->setEnabled(false);
      } else if (name == "RDB3" || name == "RDB4") {
        controlAs<QCheckBox>("CHK3")->setChecked(true);
      } else if (name == "RDB5" || name == "RDB6") {
        controlAs<QCheckBox>("CHK3")->setChecked(false);
      } else if (name == "CHK1") {
        controlAs<QCheckBox>("CHK1")->setText(lists::seasonCaption(checked("CHK1")));
        periodChanged();
      } else if (name == "CHK2") {
        controlAs<QCheckBox>("CHK2")->setText(lists::partCaption(checked("CHK2")));
        periodChanged();
      } else if (name == "CHK4") {
        G().GLOFFICEDOCX = checked("CHK4");
        SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("Office_DOCX"),
                           G().GLOFFICEDOCX ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
      }
    });
  }
  connect(controlAs<QDateEdit>("DTP1"), &QDateEdit::dateChanged, this, [this] { yearChanged(); });
  connect(controlAs<QDateEdit>("DTP2"), &QDateEdit::dateChanged, this, [this] { periodChanged(); });
  connect(place, &QLineEdit::editingFinished, this, [this, place] {
    if (place->text() != G().GCPRUEFORT) {
      G().GCPRUEFORT = place->text();
      SAVEREG_EINZELWERT(this, QStringLiteral("HKCU"), QString(), QStringLiteral("PruefOrt"), place->text());
    }
  });
  POSTINIT(this, QStringLiteral("Druck"));
  // The print program's own help file, as its template window has it.
  desktop::enableHelp(this, QStringLiteral("VAZorez.chm"), QStringLiteral("Druck"));
  controlAs<QPlainTextEdit>("MLE1") ? controlAs<QPlainTextEdit>("MLE1")->setPlainText(
                                          S("Die Formulare 'Niederschrift' und 'Zeugnis' sind an die Vorgaben des "
                                            "DHKT-Formularausschusses angelehnt."))
                                    : void();
}

DRUCK_WND::~DRUCK_WND() = default;

bool DRUCK_WND::checked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QString::fromLatin1(name));
  return b && b->isChecked();
}

QString DRUCK_WND::period() const { return lists::periodCode(controlAs<QDateEdit>("DTP1")->date(), checked("CHK1")); }
bool DRUCK_WND::part2() const { return checked("CHK2"); }

void DRUCK_WND::resetProgress() {
  auto* bar = controlAs<QProgressBar>("BAR1");
  bar->setRange(1, 100);
  bar->setValue(1);
  bar->reset();
  controlAs<QLabel>("TXT103")->clear();
}

void DRUCK_WND::periodChanged() {
  if (_LTURN) return;
  HOLEDATEN();
  // The print program's group table: its two-line box, the cancel flag untouched.
  const bool cancel = G().GLABBRUCH;
  grading::GradingContext ctx = grading::GradingContext::fromGlobals(this);
  ctx.shortMissingNotice = true;
  // The table the listed examinees need, no other.
  QVector<quint32> records;
  for (const LISTZEILE& z : _ALIST) records.append(z.recNo);
  groups.FOREXAMINEES(records, part2());
  if (quietGroups_ && _ALIST.isEmpty()) ctx.weights = std::make_shared<QuietWeights>();
  groups.WECHSLEGRUPPE(ctx, period(), part2());
  G().GLABBRUCH = cancel;
}

void DRUCK_WND::yearChanged() {
  quietGroups_ = true;
  periodChanged();
  quietGroups_ = false;
}

bool DRUCK_WND::SETUP() {
  setWindowTitle(windowTitle() + QStringLiteral(" * Version ") + G().GCVERSION +
                 QStringLiteral(" * aktueller Datenpfad = ") + G().GCDATENPFAD);
  _LNEU = false;
  _LTURN = false;
  auto* year = controlAs<QDateEdit>("DTP1");
  auto* season = controlAs<QCheckBox>("CHK1");
  {
    const QSignalBlocker b1(year), b2(season);
    const QString p = ZEITRAUM().left(6);
    lists::setupYearPicker(year, p.left(4).toInt(), true);
    const int first = G().GCZEITQV1.left(4).toInt();
    if (first > 0) year->setMinimumDate(QDate(first, 1, 1));
    season->setChecked(p.mid(4, 2) == QLatin1String("WI"));
    season->setText(lists::seasonCaption(season->isChecked()));
  }
  controlAs<QCheckBox>("CHK4")->setChecked(G().GLOFFICEDOCX);
  controlAs<QCheckBox>("CHK5")->setChecked(true);
  HOLEDATEN();
  {
    const QSignalBlocker b(controlAs<QDateEdit>("DTP2"));
    controlAs<QDateEdit>("DTP2")->setDate(base::today());
  }
  control("RDB1")->setEnabled(false);
  controlAs<QRadioButton>("RDB5")->setChecked(true);
  controlAs<QCheckBox>("CHK3")->setChecked(false);
  controlAs<QLineEdit>("SLE2")->setText(G().GCPRUEFORT);
  return true;
}

void DRUCK_WND::HOLEDATEN() {
  auto* all = controlAs<QLabel>("TXT102");
  auto* listed = controlAs<QLabel>("TXT104");
  all->clear();
  listed->clear();
  const QString p = period();
  const bool p2 = part2();
  if (lists::openExaminees(p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) {
    lists::CloseExaminees closer;
    xbase::Table& t = *G().GODEVUDAZI;
    const int iPeriod = t.fieldIndex(p2 ? "JAHR_G" : "JAHR"), iTrade = t.fieldIndex("BERUF"),
              iNr = t.fieldIndex(p2 ? "PNR_G" : "PNR"), iName = t.fieldIndex("NAME"),
              iGrp = t.fieldIndex(p2 ? "PGRP_G" : "PGRP"), iWh = t.fieldIndex("WH");
    // Each weighting table is read once for the listing, quietly.
    grading::GradingContext ctx = grading::GradingContext::fromGlobals(this);
    ctx.weights = std::make_shared<grading::CachedWeightSource>();
    _ALIST.clear();
    int count = 0;
    // The period and trade are compared as stored bytes; texts are made only for listed rows.
    const QByteArray periodBytes = p.toLatin1();
    const QByteArray trade = G().GCBERUF.toLatin1();
    if (t.seek(p)) {
      for (; !t.eof() && t.rawFieldView(iPeriod) == periodBytes; t.skip()) {
        ++count;
        if (t.rawFieldView(iTrade).trimmed() != trade) continue;
        if (!punkteDesSatzes(ctx, t, p2).listed) continue;
        const QString wh = t.getString(iWh);
        _ALIST.append({t.getString(iPeriod), t.getString(iNr).trimmed(), t.getString(iName).trimmed(),
                       t.getString(iGrp).trimmed(), wh.right(1), wh.left(1), t.recNo()});
      }
    }
    all->setText(QString::number(count));
    listed->setText(QString::number(_ALIST.size()));
  }
  control("RDB1")->setEnabled(false);
  controlAs<QRadioButton>("RDB1")->setChecked(false);
  controlAs<QRadioButton>("RDB2")->setChecked(true);
  fillList();
}

void DRUCK_WND::fillList() {
  auto* list = controlAs<QTreeWidget>("LISTVIEW1");
  LVRows rows;
  for (const LISTZEILE& z : _ALIST) rows.append({z.jahr, z.prnr, z.name, z.pgrp, z.wh, z.teil, z.recNo});
  const bool any = !rows.isEmpty();
  if (!any) rows.append({QString(), QString(), QStringLiteral("kein Eintrag"), QString(), QString(), QString(), 0});
  FILLLISTVIEW(list, rows);
  list->setEnabled(any);
  control("PSHDRUCK")->setEnabled(any && !drucklauf_);
}

void DRUCK_WND::LISTVIEWCOLUMNCLICK(int column) {
  if (_ALIST.size() <= 1 || _LTURN) return;
  auto by = [&](auto key) {
    std::stable_sort(_ALIST.begin(), _ALIST.end(), [&](const LISTZEILE& a, const LISTZEILE& b) { return key(a) < key(b); });
  };
  switch (column) {
    case 0: by([](const LISTZEILE& z) { return z.jahr; }); break;
    case 1: by([](const LISTZEILE& z) { return Exact::parse(z.prnr); }); break;
    case 2: by([](const LISTZEILE& z) { return z.name; }); break;
    case 3: by([](const LISTZEILE& z) { return z.pgrp + z.name; }); break;
    default: break;
  }
  fillList();
}

void DRUCK_WND::LISTVIEWMOUSEBUTTONDOWN() {
  auto* list = controlAs<QTreeWidget>("LISTVIEW1");
  if (list->topLevelItemCount() == 0 || _LTURN) return;
  if (list->selectedItems().isEmpty()) {
    control("RDB1")->setEnabled(false);
    controlAs<QRadioButton>("RDB1")->setChecked(false);
    controlAs<QRadioButton>("RDB2")->setChecked(true);
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Warum klicken Sie in ein leeres Feld ?"));
  } else {
    control("RDB1")->setEnabled(true);
    controlAs<QRadioButton>("RDB1")->setChecked(true);
    controlAs<QRadioButton>("RDB2")->setChecked(false);
  }
}

void DRUCK_WND::PSHDRUCK() {
  if (drucklauf_) return;
  G().GCPRUEFORT = controlAs<QLineEdit>("SLE2")->text();
  if (checked("CHK3")) {
    if (G().GCPRUEFORT.trimmed().isEmpty()) {
      INFOBOX(this, QStringLiteral("Fehler"), S("Bitte geben Sie den Prüfungsort ein !"));
      control("SLE2")->setFocus();
      return;
    }
    if (controlAs<QDateEdit>("DTP2")->date() == base::today() &&
        !FRAGEBOX(this, QStringLiteral("Anfrage"), S("Ist der Eintrag ORT und DATUM TAG DER PRÜFUNG korrekt ?"))) {
      control("DTP2")->setFocus();
      return;
    }
  }
  // Off until the run is over, the hand-over of its file included: a list
  // refilled meanwhile (a sort, a date) does not turn it on.
  drucklauf_ = true;
  control("PSHDRUCK")->setEnabled(false);
  FORMULARDRUCK();
  drucklauf_ = false;
  control("PSHDRUCK")->setEnabled(true);
}

void DRUCK_WND::PSHHELPABOUT() {
  auto* about = new HELPABOUT(this);
  about->SHOW(desktop::Dialog::Modeless);
}

void DRUCK_WND::PSHFORM() {
  VORL_WND w(this);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
  else w.ENDDIALOG(0);
}

void DRUCK_WND::setRunning(bool running) {
  _LTURN = running;
  for (const char* n : kRunLocked) control(QString::fromLatin1(n))->setEnabled(!running);
  if (!running) control("RDB1")->setEnabled(checked("RDB1"));
}

void DRUCK_WND::PSHCANCEL() {
  if (_LTURN) {
    // The run stops at its next examinee; a second press while it winds down is ignored.
    G().GLABBRUCH = true;
    return;
  }
  // Only the files this program wrote in this session are offered: one
  // question per folder and kind of file, named by the files' own extension.
  struct Kind {
    QString folder, extension;
    QStringList files;
  };
  QVector<Kind> kinds;
  QStringList replaced;
  for (const QString& f : eigene_) {
    if (!os::isFilePath(f)) {
      // Gone, or replaced by a link: a link is neither removed nor followed,
      // and the clerk is told so.
      if (const QString link = os::refuseLinkAt(f); !link.isEmpty()) replaced << link;
      continue;
    }
    const QString folder = QFileInfo(f).absolutePath(), extension = QFileInfo(f).suffix();
    auto same = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) {
      return k.folder == folder && k.extension.compare(extension, Qt::CaseInsensitive) == 0;
    });
    if (same == kinds.end()) kinds.push_back({folder, extension, {f}});
    else same->files << f;
  }
  for (const Kind& k : kinds) {
    if (FRAGEBOX(this, S("Temporäre ") + k.extension + S("-Dateien löschen"),
                 S("Möchten Sie die ") + QString::number(k.files.size()) + S(" der im Verzeichnis") + kCrLf +
                     QDir::toNativeSeparators(k.folder) + kCrLf + S("temporär erstellten und verbliebenen ") +
                     k.extension + S("-Dateien löschen?")))
      for (const QString& f : k.files) os::removeFile(f);
  }
  if (!replaced.isEmpty())
    INFOBOX(this, S("Temporäre Dateien"),
            S("Folgende Dateien dieses Programms wurden durch eine Verknüpfung ersetzt und werden nicht gelöscht:") +
                kCrLf + replaced.join(kCrLf));
  hauptprogramm_ =
      FRAGEBOX(this, S("QV-Programm starten"), S("Möchten Sie das QV-Erfassungsprogramm jetzt wieder starten?"));
  ENDDIALOG(2);
}

PRUEFLING DRUCK_WND::pruefling() const {
  PRUEFLING p;
  if (!G().GODEVUDAZI) return p;
  const xbase::Table& t = *G().GODEVUDAZI;
  // A field stored with a line break (before imports blanked them) starts no paragraph in a document.
  auto s = [&](const char* n) { return oneLineText(t.getString(QString::fromLatin1(n))); };
  p.ANREDE = s("ANREDE"); p.NAME = s("NAME"); p.STRASSE = s("STRASSE"); p.PLZ = s("PLZ"); p.ORT = s("ORT");
  p.FIRMA = s("FIRMA"); p.FIRMA2 = s("FIRMA2"); p.FINH = s("FINH"); p.FSTRASSE = s("FSTRASSE"); p.FPLZ = s("FPLZ");
  p.FORT = s("FORT"); p.AVNR = s("AVNR"); p.JAHR = s("JAHR"); p.JAHR_G = s("JAHR_G"); p.WH = s("WH");
  p.GEBDATUM = t.getDate(QStringLiteral("GEBDATUM"));
  p.LZ1DATUM = t.getDate(QStringLiteral("LZ1DATUM"));
  p.LZ2DATUM = t.getDate(QStringLiteral("LZ2DATUM"));
  return p;
}

ERGEBNIS DRUCK_WND::HOLENSDATENNEU(bool lPart2) {
  if (!G().GODEVUDAZI) return ERGEBNIS();
  grading::GradingContext ctx = grading::GradingContext::fromGlobals(this);
  const auto out = HOLENSDATEN(nsDatenAusSatz(*G().GODEVUDAZI, lPart2), lPart2, G().GCBERUF, G().GLWISOFREI,
                               gruppenQuelle(ctx, period(), lPart2));
  _LNEU = out.lNeu;
  if (lPart2) G().GLWISOFREI = out.lWisoFrei;
  keptTableMissing(out.cUebernommenFehlt, out.lUebernommenVorhanden);
  return out.R;
}

namespace {
// Whether the current record carries the listed row's key (name, period and
// exam number of the part), deleted or not.
bool listedHere(const xbase::Table& t, const LISTZEILE& row, bool part2) {
  return t.getString(QStringLiteral("NAME")).trimmed() == row.name.trimmed() &&
         t.getString(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR")).trimmed() == row.jahr.trimmed() &&
         t.getString(part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR")).trimmed() == row.prnr.trimmed();
}
} // namespace

void DRUCK_WND::keptTableMissing(const QString& table, bool present) {
  if (table.isEmpty() || keptToldOf_.contains(table, Qt::CaseInsensitive)) return;
  keptToldOf_ << table;
  grading::KeptTable kept;
  kept.missing = table;
  kept.present = present;
  grading::noteKeptTable(grading::GradingContext::fromGlobals(this), kept);
}

void DRUCK_WND::FORMULARDRUCK() {
  resetProgress();
  keptToldOf_.clear();
  int counted = 0, created = 0;
  bool noPoints = false;
  QString kindText;
  lqv_ = part2();
  G().GLWISOFREI = false;
  // A period folder that is a link (under any spelling of its name) holds
  // every listed examinee's weighting tables: the link is named once and the
  // run does not start, instead of a box per examinee and an empty table.
  if (refusedPeriodFolderBox(this, G().GCDATENPFAD, period(), QStringLiteral("Formulardruck"),
                             S("Der Druckvorgang wird nicht ausgeführt.")))
    return;
  const bool word = checked("RDB3") || checked("RDB4");
  const bool zeugnis = checked("RDB4");
  const QString ext = G().GLOFFICEDOCX ? QStringLiteral(".DOCX") : QStringLiteral(".DOC");
  const QString temp = G().GCDATENPFAD + QStringLiteral("Temp/");
  const QDateTime started = base::now();
  const QString stamp = started.toString(QStringLiteral("yyyyMMdd")) + u'_' + started.toString(QStringLiteral("HHmmss"));
  QString fileName, firstSave;
  // The working files this run has saved: a failed run removes them.
  QStringList runFiles;
  // A Word run whose save failed: the run's working files go, the box says
  // the run failed and why (the save's own box came before it), no "Fertig".
  const auto failedWordRun = [&](const QString& why = QString()) {
    for (const QString& f : std::as_const(runFiles))
      if (os::removeFile(f)) eigene_.removeAll(f);
    INFOBOX(nullptr, QStringLiteral("Fehler"),
            S("Der Druckvorgang ist fehlgeschlagen: das Dokument konnte nicht gespeichert werden.") + kCrLf +
                (!why.isEmpty() ? why : oword_ ? oword_->LETZTERFEHLER() : QString()));
    if (oword_) oword_->_QUIT();
    G().GLABBRUCH = false;
  };
  const CSVART art = checked("RDB6") ? CSVART::Escape : CSVART::Tabelle;
  CSVTABELLE csv;
  if (word) {
    // The template check accepts either template of a part-2 certificate.
    QString probe = VORLAGEN(this, zeugnis, lqv_, true);
    if (probe.isEmpty() && zeugnis && lqv_) probe = VORLAGEN(this, zeugnis, lqv_, false);
    if (probe.isEmpty()) return;
    const QString start = QStringLiteral("Start.dot") + (checked("CHK4") ? QStringLiteral("m") : QString());
    const QString base = checked("CHK5") ? G().GCDATENPFAD + QStringLiteral("Formular/") + start : QString();
    oword_ = OPENWORD(this, base);
    if (!oword_) return;
    VBA_WORD& w = *oword_;
    w.STARTDOKUMENT(start);
    w.SAVEFORMAT(G().GLOFFICEDOCX ? QStringLiteral("DOCX") : QStringLiteral("DOC"));
    w.FONTNAME(QStringLiteral("Arial"));
    w.FONTSIZE(10);
    w.SEITENRANDOBEN(1.0);
    w.SEITENRANDUNTEN(1.0);
    w.SEITENRANDLINKS(1.5);
    w.SEITENRANDRECHTS(1.0);
    w.DEFAULTTABSTOP(4.0);
    w.ABSATZ();
    // The data path's Temp folder, made when missing; never through a link
    // below the data path (the box names it).
    if (!os::mkpath(temp)) {
      INFOBOX(nullptr, QStringLiteral("Fehler"),
              S("Der Ordner") + kCrLf + QDir::toNativeSeparators(temp) + kCrLf +
                  S("konnte nicht angelegt werden.") + refusalLine());
      oword_->_QUIT();
      G().GLABBRUCH = false;
      return;
    }
    // A second run within the same second gets its own first save.
    firstSave = temp + QStringLiteral("!_") + stamp + ext;
    for (int i = 2; os::pathExists(firstSave); ++i)
      firstSave = temp + QStringLiteral("!_") + stamp + u'_' + QString::number(i) + ext;
    if (!w.SAVEAS(firstSave)) {
      // Not even the empty document could be written (its box named the
      // cause): the run ends here, before a box per examinee.
      failedWordRun();
      return;
    }
    eigene_ << firstSave;
    runFiles << firstSave;
    fileName = firstSave;
  } else {
    if (!csv.anlegen(this, G().GCTEMPPFAD, base::now())) return;
    eigene_ << csv.pfad();
  }
  if (!lists::openExaminees(QString())) {
    if (oword_) oword_->_QUIT();
    return;
  }
  const QString ort = checked("CHK3") ? controlAs<QLineEdit>("SLE2")->text() + QStringLiteral(", ") +
                                            controlAs<QDateEdit>("DTP2")->date().toString(QStringLiteral("dd.MM.yyyy"))
                                      : QStringLiteral("    ");
  int inserted = 0;
  std::optional<lists::CloseExaminees> closer;
  closer.emplace();
  xbase::Table& t = *G().GODEVUDAZI;
  G().GLABBRUCH = false;
  setRunning(true);
  auto* list = controlAs<QTreeWidget>("LISTVIEW1");
  const bool onlySelected = checked("RDB1");
  const QString groupText = controlAs<QLineEdit>("SLE1")->text();
  // Cached weighting tables for the run: each table is read once.
  grading::GradingContext ctx = grading::GradingContext::fromGlobals(this);
  ctx.weights = std::make_shared<grading::CachedWeightSource>();
  const int rows = static_cast<int>(_ALIST.size());
  bool failed = false;
  // The rows were read when the list was shown: each examinee is found again
  // by its key where another workstation's pack has moved it since.
  records::ExamineeFinder finder(t);
  for (int i = 0; i < rows; ++i) {
    const LISTZEILE row = _ALIST[i];
    desktop::pumpEvents();
    if (onlySelected && !(list->topLevelItem(i) && list->topLevelItem(i)->isSelected())) continue;
    records::LoadedExaminee who = records::LoadedExaminee::ofKey(
        row.recNo, {{S("NAME"), row.name}, {S(lqv_ ? "JAHR_G" : "JAHR"), row.jahr}, {S(lqv_ ? "PNR_G" : "PNR"), row.prnr}});
    // A record deleted (not packed) since the listing is still the examinee
    // at its number: no form for it, said as for an examinee without points;
    // only an examinee that is nowhere to be found is named gone.
    bool deleted = false;
    if (!finder.place(who)) {
      deleted = t.goTo(row.recNo) && !t.eof() && t.deleted() && listedHere(t, row, lqv_);
      if (!deleted) {
        INFOBOX(this, QStringLiteral("Formulardruck"), records::goneText(who));
        continue;
      }
    }
    if (checked("RDB2") && !groupText.isEmpty() &&
        Exact::parse(groupText) != Exact::parse(t.getString(lqv_ ? "PGRP_G" : "PGRP")))
      continue;
    if (G().GLABBRUCH) break;
    G().GLWISOFREI = false;
    const grading::Part2Listing points = punkteDesSatzes(ctx, t, lqv_);
    const QString name = t.getString("NAME").trimmed();
    if (deleted || !points.listed) {
      INFOBOX(this, QStringLiteral("Formulardruck"),
              name + kCrLf + S("kein Formulardruck möglich, Punktesumme = ") + points.share.text(2) +
                  (deleted ? kCrLf + S("Der Datensatz ist gelöscht.") : QString()));
      noPoints = true;
      continue;
    }
    ++counted;
    if (lqv_) {
      grading::GradingContext c = ctx;
      c.shortMissingNotice = true;
      grading::TextRows all;
      if (TEIL2WICHTUNGEN(this, c, t, &all) != TEIL2WICHTUNG::Ok) continue;
    }
    lbestanden_ = false;
    _LNEU = false;
    if (lqv_) {
      // The decision the certificate states and its template is today's
      // grading of the record, the result table's, not an OK an earlier
      // version may have stored otherwise.
      const NSERGEBNIS result = HOLENSDATEN(nsDatenAusSatz(t, true), true, G().GCBERUF, G().GLWISOFREI,
                                            gruppenQuelle(ctx, period(), true));
      lbestanden_ = result.lGesamtBestanden;
      _LNEU = t.getLogical("VNEU") && !G().GLITBERUF();
      // A record without a verdict of today (an area without points) gets
      // no certificate, neither the passed nor the failed one.
      if (zeugnis && result.lOhneEntscheidung) {
        INFOBOX(this, QStringLiteral("Formulardruck"),
                name + kCrLf + S("kein Zeugnis möglich, Teil 2 ist nicht kpl. erfasst (keine Entscheidung über das Bestehen).") +
                    (points.storedOk ? kCrLf + S("Gespeichert ist \"bestanden\"; im T2-Dialog vervollständigen.") : QString()));
        continue;
      }
    }
    if (word) {
      const QString vorlage = VORLAGEN(this, zeugnis, lqv_, lbestanden_);
      if (vorlage.isEmpty()) {
        closer.reset();
        oword_->_QUIT();
        setRunning(false);
        G().GLABBRUCH = false;
        return;
      }
      fileName = temp + QFileInfo(vorlage).completeBaseName() + ext;
      if (!os::pathExists(fileName)) {
        if (oword_->SAVEAS(fileName)) {
          eigene_ << fileName;
          runFiles << fileName;
        } else if (!oword_->LETZTERFEHLER().isEmpty()) {
          // A failed write (a full disk, say) ends the run at once: the next
          // examinee's save would fail the same way, with a box of its own.
          closer.reset();
          setRunning(false);
          failedWordRun();
          return;
        }
      }
      // A page break before every inserted block but the first.
      if (inserted > 0) {
        oword_->TEXTMARKEGEHE(QStringLiteral("TAB"));
        oword_->TYPETEXT(QString(QChar(12)));
        desktop::pumpEvents();
      }
      oword_->INSERTFILE(VORLAGENPFAD() + vorlage);
      desktop::pumpEvents();
      oword_->TEXTMARKESETZ(QStringLiteral("TAB"));
      ++inserted;
      const bool it = G().GLITBERUF();
      if (zeugnis) {
        kindText = QStringLiteral("Zeugniss/e");
        it ? DRUCK_ZEUGNIS_IT(*this) : DRUCK_ZEUGNIS(*this);
      } else {
        kindText = QStringLiteral("Niederschrift/en");
        it ? DRUCK_NIEDERSCHRIFT_IT(*this) : DRUCK_NIEDERSCHRIFT(*this);
      }
      ++created;
      QStringList missing;
      if (TEXTMARKE(*oword_, {{QStringLiteral("ORT"), ort}}, &missing))
        INFOBOX(this, QStringLiteral("Formulardruck"), NICHTALLEWERTE(S("An das Formular für "), name, missing));
      controlAs<QProgressBar>("BAR1")->setValue(std::max(1, (i + 1) * 100 / rows));
      controlAs<QLabel>("TXT103")->setText(QString::number(counted));
      desktop::pumpEvents();
      continue;
    }
    kindText = QStringLiteral("Tabelle/n");
    const CSVKOPF kopf{t.getString("AVNR"), t.getString("NAME"), t.getString(lqv_ ? "JAHR_G" : "JAHR"),
                       t.getString("WH")};
    const QString regelung = regelungsText(_LNEU, G().GLITBERUF());
    if (!csv.schreibe(this, csvKopf(art, kopf, regelung))) { failed = true; break; }
    ++created;
    const auto out = HOLENSDATEN(nsDatenAusSatz(t, lqv_), lqv_, G().GCBERUF, G().GLWISOFREI,
                                 gruppenQuelle(ctx, period(), lqv_));
    keptTableMissing(out.cUebernommenFehlt, out.lUebernommenVorhanden);
    // The examinee's table in one piece: one write (and one check of the
    // file's name) instead of one per row.
    if (!csv.schreibe(nullptr, csvZeilen(art, out.R, lqv_))) { failed = true; break; }
    // Progress per row, so that long lists advance too.
    controlAs<QProgressBar>("BAR1")->setValue(std::max(1, (i + 1) * 100 / rows));
    controlAs<QLabel>("TXT103")->setText(QString::number(counted));
    desktop::pumpEvents();
  }
  setRunning(false);
  if (onlySelected && list->selectedItems().size() == 1 && noPoints) G().GLABBRUCH = true;
  if (word) {
    oword_->ALLESMARKIEREN();
    oword_->FONTNAME(QStringLiteral("Arial"));
    oword_->DOKUMENTSCHUETZEN(G().GCDOKSCHUTZ);
    oword_->HOMEKEY();
  }
  closer.reset();
  if (!word && !csv.abschliessen(this)) failed = true;
  if (failed) {
    G().GLABBRUCH = false;
    return;
  }
  if (G().GLABBRUCH) {
    if (word) oword_->_QUIT();
    INFOBOX(nullptr, QStringLiteral("Abbruch"), QStringLiteral("Druckvorgang abgebrochen"));
  } else {
    // The file the run wrote, named in the final box whether or not a
    // program opens it.
    QString written = word ? QString() : csv.pfad();
    if (word) {
      QString final = temp + QFileInfo(fileName).completeBaseName() + u'_' + stamp + ext;
      const bool taken = os::pathExists(final);
      bool saved = !taken && oword_->SAVEAS(final);
      // Another name only when this one is taken; a failed write ends the run.
      if (!saved && (taken || oword_->LETZTERFEHLER().isEmpty())) {
        oword_->FENSTERFORMAT(2);
        INFOBOX(this, S("Datei-Speichern"),
                S("ACHTUNG ! Die Datei konnte nicht von dem generierten Namen") + kCrLf + oword_->DOKUMENTNAME() +
                    kCrLf + S(" in") + kCrLf + QFileInfo(final).fileName() + kCrLf +
                    S("umbenannt und gespeichert werden,") + kCrLf + S("da diese bereits vorhanden ist.") + kCrLf +
                    S("Die Datei wird jetzt unter einem anderen Namen gespeichert."));
        final = temp + QFileInfo(final).completeBaseName() + u'_' + stamp + ext;
        saved = oword_->SAVEAS(final);
      }
      if (saved) {
        eigene_ << final;
        written = final;
        // The first save has served its purpose once the final one is there.
        if (os::removeFile(firstSave)) eigene_.removeAll(firstSave);
      } else {
        // The document could not be written under either name (the save's
        // box named the cause, a full disk or a link at the name; or the
        // other name is taken as well): no "Fertig", the run's working files
        // go, and the box says why.
        failedWordRun(oword_->LETZTERFEHLER().isEmpty()
                          ? S("Die Datei") + kCrLf + QDir::toNativeSeparators(final) + kCrLf +
                                S("ist bereits vorhanden.")
                          : QString());
        return;
      }
    }
    INFOBOX(nullptr, QStringLiteral("Fertig"),
            S("Druckvorgang mit ") + QString::number(counted) + S(" Prüflingen ausgeführt") + kCrLf +
                S("Davon konnten ") + QString::number(created) + u' ' + kindText + S(" erstellt werden.") + kCrLf +
                QString::number(counted - created) + S(" Datensätze sind fehlerhaft.") + kCrLf + kCrLf +
                S("Wichtig ! Bestätigen Sie erst diesen OK-Button, bevor Sie mit der Bearbeitung der "
                  "Druckausgabe fortschreiten.") +
                kCrLf + S("Es kann sonst zu einem Laufzeitfehler des Winword-Automation-Servers kommen.") + kCrLf +
                kCrLf + fileAndFolderText(written));
    if (word) oword_->FENSTERFORMAT(0);
    else if (os::pathExists(csv.pfad())) CALLEXPLORER(nullptr, csv.pfad());
    // Handed to the desktop (shown in a program, or named in the box for the
    // clerk to open): the clerk's file now, never offered for deletion.
    eigene_.removeAll(written);
  }
  G().GLABBRUCH = false;
}

} // namespace qv::druck
