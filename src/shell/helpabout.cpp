/*
 * Builds the program's about dialog, which shows the title and version lines, the system and Qt
 * description, the program path, and memory and screen figures that refresh every second. The
 * constructor assembles a fixed control table, adds a label, value field and optional unit for
 * every kRows entry in two columns of seven, creates the controls, wires both buttons and makes a
 * one-second timer. POSTINIT then fills the texts, takes a first reading through VIEWMEMORY and
 * starts the timer, which calls VIEWMEMORY on each tick. PSHCANCEL stops the timer before the
 * dialog ends.
 */
#include "shell/helpabout.h"

#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "platform/os/system.h"
#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "settings/geometry.h"
#include "settings/globals.h"
#include "settings/winhelpers.h"
#include "shell/shellexec.h"
#include "shell/shellwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {

// Bytes per megabyte, 1024 × 1024.
constexpr double kMb = 1048576.0;

// Megabytes 7 characters wide with 3 decimals; a figure of 1000 MB and more
// is shown in full rather than as a row of stars.
QString mb(qint64 bytes) {
  // Example: 512 MiB gives "512.000", which fits 7 characters; 8 GiB gives 8192.000, which does
  // not fit, so it is formatted 16 wide and trimmed back to "8192.000".
  const double v = double(bytes) / kMb;
  const QString fitted = base::formatNumber(v, 7, 3);
  return fitted.contains(QLatin1Char('*')) ? base::formatNumber(v, 16, 3).trimmed() : fitted;
}

// The logo: the program's colours with its short name.
QWidget* makeLogo(QWidget* parent) {
  // The 96×88 picture is scaled to the control's 67×61 size because of setScaledContents.
  auto* label = new QLabel(parent);
  QPixmap pm(96, 88);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient runs from the top edge to the bottom edge, yellow to red.
  QLinearGradient g(0, 0, 0, 88);
  g.setColorAt(0, QColor(254, 254, 0));
  g.setColorAt(1, QColor(254, 0, 0));
  p.setPen(QPen(QColor(90, 30, 0), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 92, 84), 10, 10);
  QFont f(QStringLiteral("Times New Roman"));
  f.setPixelSize(38);
  f.setBold(true);
  f.setItalic(true);
  p.setFont(f);
  // The black text is drawn first, 4 pixels right and down, and the white text over it at the
  // origin, so black shows as a shadow; the reverse order would hide the white.
  p.setPen(Qt::black);
  p.drawText(QRect(4, 4, 92, 84), Qt::AlignCenter, QStringLiteral("QV"));
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 92, 84), Qt::AlignCenter, QStringLiteral("QV"));
  // The painter is ended before the pixmap is handed to the label.
  p.end();
  label->setPixmap(pm);
  label->setAlignment(Qt::AlignCenter);
  label->setScaledContents(true);
  return label;
}

// A unitId of 0 means the row has no unit control.
struct Row {
  int labelId, valueId, unitId;
  const char* label;
  const char* value;
  const char* unit;
};

// Label, value field and unit of every figure, top to bottom.
const Row kRows[] = {
    {107, 103, 108, "max. phys. Speicher 32bit", "TXT1", "MB"},
    {106, 104, 109, "freier phys. Speicher 32bit", "TXT2", "MB"},
    {131, 128, 130, "benutzter phys. Speicher", "TXT3", "%"},
    {133, 129, 139, "max. Adressraum 32bit", "TXT4", "MB"},
    {132, 134, 140, "freier Adressraum 32bit", "TXT5", "MB"},
    {135, 137, 141, "max. virt. Speicher 32bit", "TXT6", "MB"},
    {136, 138, 142, "freier virt. Speicher 32bit", "TXT7", "MB"},
    {125, 126, 127, "max.Progr.interner Speicher", "TXT21", "MB"},
    {113, 112, 124, "benutzter Progr.Speicher", "TXT22", "MB"},
    {110, 105, 111, "Windows System Resourcen", "TXT23", "%"},
    {114, 115, 0, "Müll-Sammler-Aufruf", "TXT24", ""},
    {144, 143, 0, "Bildschirm1", "TXT25", ""},
    {145, 146, 0, "Monitor", "TXT26", ""},
    {148, 147, 0, "Virt", "TXT27", ""},
};

} // namespace

QString aboutText(const QString& mail) {
  const Globals& g = G();
  const QStringList lines = {
      QString(),
      g.GCTITEL,
      QStringLiteral("Version ") + g.GCVERSION,
      QStringLiteral("Installationsmodus >") + (g.GLADMIN ? QStringLiteral("ADMIN") : QStringLiteral("USER")) +
          QStringLiteral("< Login: ") + GETUSER().trimmed(),
      QStringLiteral("Beispiel-Softwarehaus, Musterstadt © ") + QString::number(base::today().year()),
      QStringLiteral("Telefon: 0000 / 000000"),
      QStringLiteral("E-Mail: ") + mail,
  };
  return lines.join(QLatin1Char('\r'));
}

HELPABOUT::HELPABOUT(Window* owner)
    : Dialog(owner, QStringLiteral("HELPABOUT"), QStringLiteral("über dieses Programm"), QSize(308, 235)) {
  // Only a title bar with no system buttons, so the dialog is closed through OK, which also stops
  // the timer.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The dialog deletes itself on close, matching HELPABOUTDIALOG, which creates it with new and
  // shows it modeless.
  setAttribute(Qt::WA_DeleteOnClose);
  desktop::ControlTable table = {
      {QStringLiteral("TEXT1"), 100, ControlKind::Text, 7, 7, 220, 61, QString(), CS::AlignCenter, {}},
      {QStringLiteral("PSHCANCEL"), 101, ControlKind::Button, 268, 203, 32, 26, QStringLiteral("OK"),
       CS::DefaultButton, {}},
      {QStringLiteral("FIXEDBITMAP1"), 102, ControlKind::Custom, 233, 7, 67, 61, QString(), 0, makeLogo},
      {QStringLiteral("PSHEMAIL"), 116, ControlKind::Button, 7, 211, 70, 14, QStringLiteral("E-Mail senden"), 0, {}},
      {QStringLiteral("TXTEMAIL"), 117, ControlKind::Text, 80, 213, 100, 10, QString(), CS::Hidden, {}},
      {QStringLiteral("TXT118"), 118, ControlKind::Text, 7, 72, 30, 9, QStringLiteral("OS"), CS::AlignCenter, {}},
      {QStringLiteral("TXT11"), 119, ControlKind::Text, 40, 71, 260, 11, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT120"), 120, ControlKind::Text, 7, 83, 30, 9, QStringLiteral("Qt"), CS::AlignCenter, {}},
      {QStringLiteral("TXT12"), 121, ControlKind::Text, 40, 82, 260, 11, QString(), CS::AlignCenter, {}},
      {QStringLiteral("TXT149"), 149, ControlKind::Text, 7, 94, 30, 9, QStringLiteral("PF"), CS::AlignCenter, {}},
      {QStringLiteral("TXT14"), 150, ControlKind::Text, 40, 93, 260, 11, QString(), CS::AlignCenter, {}},
  };
  // Two columns of seven rows: label, value field, unit.
  constexpr int kTop = 107, kRowHeight = 13, kUnitWidth = 11;
  // i is the row's position in kRows: 0–6 fill the left column and 7–13 the right.
  int i = 0;
  for (const Row& r : kRows) {
    // The right column's labels are longer.
    const int x = i < 7 ? 7 : 157;
    const int labelWidth = i < 7 ? 88 : 93, valueWidth = i < 7 ? 46 : 42;
    // Example: i = 9 lies in the right column, so x = 157, the label is 93 wide, the value field
    // 42 wide, and ry = 107 + 2 × 13 = 133; the value starts at 251 and the unit at 157 + 93 + 42
    // + 3 = 295.
    const int ry = kTop + (i % 7) * kRowHeight;
    // Only the three screen rows (i 11–13) are centred; the unitless row at i = 10 stays
    // right-aligned.
    const bool centred = r.unitId == 0 && i >= 11;
    // Labels and units sit 1 lower and are 9 high against the value field's 11, so their text
    // lines up with the value's.
    table.append({QStringLiteral("LBL%1").arg(r.labelId), r.labelId, ControlKind::Text, x, ry + 1, labelWidth, 9,
                  QString::fromUtf8(r.label), 0, {}});
    table.append({QString::fromLatin1(r.value), r.valueId, ControlKind::Text, x + labelWidth + 1, ry, valueWidth, 11,
                  QString(), (centred ? CS::AlignCenter : CS::AlignRight) | CS::Border | CS::VCenter, {}});
    if (r.unitId)
      table.append({QStringLiteral("UNIT%1").arg(r.unitId), r.unitId, ControlKind::Text,
                    x + labelWidth + valueWidth + 3, ry + 1, kUnitWidth, 9, QString::fromLatin1(r.unit), 0, {}});
    ++i;
  }
  // The controls must exist before the controlAs lookups below.
  buildControls(table);
  for (const Row& r : kRows) valueBox(controlAs<QLabel>(QString::fromLatin1(r.value)), G().GOBRUSHWEISS);
  for (const char* name : {"TEXT1", "TXT11", "TXT12", "TXT14"})
    valueBox(controlAs<QLabel>(QLatin1String(name)), G().GOBRUSHWEISS);
  controlAs<QLabel>(QStringLiteral("TEXT1"))->setWordWrap(true);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster-Schliessen - Beenden"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHEMAIL"), [this] { PSHEMAIL(); });
  // The timer is created here but started only in POSTINIT, after the fields hold their first
  // values.
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { VIEWMEMORY(); });
  // POSTINIT comes last because it needs both the built controls and the timer.
  POSTINIT();
}

void HELPABOUT::POSTINIT() {
  // The qualified call reaches the free function qv::POSTINIT, not this member.
  qv::POSTINIT(this, QStringLiteral("Ueber"));
  controlAs<QLabel>(QStringLiteral("TXTEMAIL"))->setText(QString::fromLatin1(kMakerMail));
  controlAs<QLabel>(QStringLiteral("TEXT1"))
      ->setText(aboutText(QString::fromLatin1(kMakerMail)).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // GETWINOSREG always returns an empty string, so the line always comes from OSVERSION.
  QString os = GETWINOSREG();
  if (os.isEmpty()) os = OSVERSION().trimmed();
  controlAs<QLabel>(QStringLiteral("TXT11"))->setText(os);
  controlAs<QLabel>(QStringLiteral("TXT12"))->setText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
  controlAs<QLabel>(QStringLiteral("TXT14"))->setText(G().GCPROGRAMMPFAD);
  VIEWMEMORY();
  timer_->start();
}

QString HELPABOUT::GETWINOSREG() {
  // There is no Windows registry here: the line comes from the system's own
  // description (POSTINIT's fallback).
  return QString();
}

// Each tick rereads the system and process memory and the screens, then rewrites every value
// field.
void HELPABOUT::VIEWMEMORY() {
  const os::MemoryStatus m = os::memoryStatus();
  const os::ProcessMemory p = os::processMemory();
  const auto set = [this](const char* name, const QString& text) {
    controlAs<QLabel>(QLatin1String(name))->setText(text);
  };
  set("TXT1", mb(m.totalBytes));
  set("TXT2", mb(m.availableBytes));
  set("TXT3", QString::number(m.totalBytes > 0 ? 100 - m.freePercent() : 0));
  set("TXT4", mb(m.swapTotalBytes));
  set("TXT5", mb(m.swapFreeBytes));
  set("TXT6", mb(m.commitLimitBytes));
  set("TXT7", mb(qMax<qint64>(0, m.commitLimitBytes - m.committedBytes)));
  set("TXT21", mb(p.dataLimitBytes > 0 ? p.dataLimitBytes : m.totalBytes));
  set("TXT22", mb(p.residentBytes));
  set("TXT23", base::formatNumber(m.freePercent(), 3, 0));
  set("TXT24", base::formatNumber(0, 7, 0));
  const ScreenMetrics s = screenMetrics();
  set("TXT25", QString::number(s.primaryWidth) + QStringLiteral(" x ") + QString::number(s.primaryHeight));
  set("TXT26", QString::number(QGuiApplication::screens().size()));
  set("TXT27", QString::number(s.virtualWidth) + QStringLiteral(" x ") + QString::number(s.virtualHeight));
}

// Returns an empty string when no control has that name.
QString HELPABOUT::fieldText(const QString& name) const {
  auto* l = controlAs<QLabel>(name);
  return l ? l->text() : QString();
}

bool HELPABOUT::timerRunning() const { return timer_->isActive(); }

void HELPABOUT::PSHEMAIL() {
  // Inside a shell window the mail goes through its CALLMAILCLIENT, which calls MAILCLIENT with
  // this dialog as owner; otherwise MAILCLIENT is called directly.
  if (STANDARDSHELLWINDOW* shell = shellOf(this))
    shell->CALLMAILCLIENT(this, controlAs<QLabel>(QStringLiteral("TXTEMAIL"))->text());
  else
    MAILCLIENT(this, controlAs<QLabel>(QStringLiteral("TXTEMAIL"))->text());
}

void HELPABOUT::PSHCANCEL() {
  // The timer is stopped first, so no tick rewrites the fields while the dialog ends.
  timer_->stop();
  ENDDIALOG(0);
}

} // namespace qv
