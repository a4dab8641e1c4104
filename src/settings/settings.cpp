#include "settings/settings.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/number.h"
#include "platform/desktop/pump.h"
#include "platform/registry/store.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/registry.h"

#include <QDir>

namespace qv {

const QString kJavaBatDefault = QStringLiteral("xslt merat.xsl %1 %2");

QString javaBatCommand(const QString& stored) {
  // The Windows default: its ";" class path cannot work here.
  static const QString kOldJavaBat = QStringLiteral(
      "java -cp xalan-2.7.2.jar;serializer-2.7.2.jar org.apache.xalan.xslt.Process -IN %1 -XSL merat.xsl -OUT %2");
  const QString t = stored.trimmed();
  return t.isEmpty() || t == kOldJavaBat ? kJavaBatDefault : t;
}

namespace {


struct Spec {
  const char* name;
  int width;
};

// One group as read: the stored texts by name, and the defaults to write back.
class Group {
public:
  Group(desktop::Window* owner, std::initializer_list<Spec> specs) {
    RegList list;
    for (const Spec& s : specs) list << regRequest(QString::fromLatin1(s.name), s.width);
    list_ = GETREGISTRY(owner, QString(), list);
    // A value longer than its read width counts as missing in the list read;
    // it is still the user's setting, so it is taken in full and never
    // overwritten by a default.
    std::optional<registry::Key> key;
    for (RegEntry& e : list_) {
      if (!regMissing(e)) continue;
      if (!key) key = registry::Key::open(registry::Root::CurrentUser, REGDEFAULTKEY());
      if (!key) break;
      if (auto v = key->value(e.name)) {
        if (!v->trimmed().isEmpty()) e.text = *v;
        else storedEmpty_ << e.name;
      }
    }
  }

  // True when the value is stored as an empty text (written so on purpose),
  // as against never written at all.
  bool storedEmpty(const QString& name) const { return storedEmpty_.contains(name); }

  // The trimmed text; empty when missing.
  QString text(const QString& name) const {
    for (const RegEntry& e : list_)
      if (e.name == name) return regMissing(e) ? QString() : e.text.trimmed();
    return QString();
  }

  // The stored text, or the default (then marked for write-back).
  QString value(const QString& name, const QString& fallback, bool writeBack = true) {
    const QString t = text(name);
    if (!t.isEmpty()) return t;
    if (writeBack) back_ << RegEntry{name, fallback};
    return fallback;
  }
  int number(const QString& name, int fallback) {
    const QString t = text(name);
    if (t.isEmpty()) {
      back_ << RegEntry{name, QString::number(fallback)};
      return fallback;
    }
    return base::parseInt(t);
  }
  // Default on when missing; otherwise on for "TRUE".
  bool switchOnByDefault(const QString& name, bool writeBack) {
    const QString t = text(name);
    if (t.isEmpty()) {
      if (writeBack) back_ << RegEntry{name, QStringLiteral("TRUE")};
      return true;
    }
    return SWITCHON(t);
  }

  void writeBack(RegList& into) const { into += back_; }

private:
  RegList list_;
  RegList back_;  // defaults of missing values, to be written back
  QStringList storedEmpty_;
};

void save(desktop::Window* owner, const RegList& back) {
  if (!back.isEmpty()) SAVEREGISTRY(owner, QStringLiteral("HKCU"), QString(), back, false);
}

QString withSeparator(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + u'/';
}

void readStartGroups(desktop::Window* owner) {
  Globals& g = G();
  RegList back;
  {
    Group a1(owner, {{"InstallMode", 10}, {"InstallPath", 255}, {"UserPath", 255}, {"Setup", 20}, {"Update", 20},
                     {"DUpdate", 20}, {"UUpdate", 20}, {"URL", 255}, {"Proxy", 255}, {"Proxyname", 50},
                     {"ProxyOk", 10}, {"ProxyPW", 20}, {"Office_DOCX", 20}, {"URLMerat", 255},
                     {"DateiVersion", 25}, {"DateiEXE", 20}, {"UpdateEXE", 35}, {"Visual", 10}});
    g.GLADMIN = base::upperText(a1.text(QStringLiteral("InstallMode"))) == QLatin1String("ADMIN");
    g.GCINSTALLPFAD = a1.text(QStringLiteral("InstallPath"));
    g.GCDATENPFAD = a1.value(QStringLiteral("UserPath"), g.GCINSTALLPFAD);
    a1.value(QStringLiteral("DateiEXE"), QStringLiteral("setupqv.exe"));
    a1.value(QStringLiteral("UpdateEXE"), QStringLiteral("updateQV.exe"));
    g.GLVISUAL = a1.switchOnByDefault(QStringLiteral("Visual"), false);
    a1.writeBack(back);
  }
  {
    Group a2(owner, {{"StartInfo", 10}, {"DisplayNull", 10}, {"UserDate", 20}, {"ErfassModus", 5},
                     {"BerufSelekt", 10}, {"WndMove", 10}, {"JavaBAT", 255}, {"WarnGrDat", 20}, {"PrSperre", 10},
                     {"PWStart", 10}});
    g.GLSTARTINFO = a2.switchOnByDefault(QStringLiteral("StartInfo"), false);
    const QString displayNull = a2.text(QStringLiteral("DisplayNull"));
    g.GLDISPLAYNULL = !displayNull.isEmpty() && base::upperText(displayNull) != QLatin1String("FALSE");
    // The program end writes an empty stamp when it found no examinee table,
    // so that the next start makes no stale-table check (a restore or a new
    // data path may bring any table). Only a stamp never written takes the
    // default of now.
    g.GCUSERDATE = a2.storedEmpty(QStringLiteral("UserDate"))
                       ? QString()
                       : a2.value(QStringLiteral("UserDate"), base::now().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
    g.GCERFASSMODUS = a2.value(QStringLiteral("ErfassModus"), QStringLiteral("3"));
    a2.value(QStringLiteral("BerufSelekt"), QStringLiteral("FALSE"));
    g.GLWNDMOVE = a2.switchOnByDefault(QStringLiteral("WndMove"), true);
    a2.value(QStringLiteral("JavaBAT"), kJavaBatDefault);
    const QString warn = a2.text(QStringLiteral("WarnGrDat"));
    g.GLWARNGRDAT = !warn.contains(DTOC(base::today()));
    a2.value(QStringLiteral("PrSperre"), QStringLiteral("FALSE"));
    g.GLPWSTART = SWITCHON(a2.text(QStringLiteral("PWStart")));
    a2.writeBack(back);
  }
  g.GLFENSTERZU = true;
  g.GLDATENGEAENDERT = false;
  g.GCLISTEGRUPPE.clear();
  save(owner, back);
}

void readPathGroup(desktop::Window* owner, const QString& earliest) {
  Globals& g = G();
  Group b(owner, {{"Beruf", 10}, {"TabPath", 255}, {"SichPath", 255}, {"ImExportPath", 255}, {"TabellenProg", 255},
                  {"TempPath", 255}, {"SName", 50}, {"OSR", 10}, {"USR", 10}, {"LSR", 10}, {"RSR", 10},
                  {"SG1", 10}, {"SG2", 10}, {"SG3", 10}, {"ZeitQV1", 10}, {"ZeitQV2", 10}, {"PruefOrt", 100},
                  {"TextProg", 100}});
  g.GCBERUF = b.value(QStringLiteral("Beruf"), QStringLiteral("1"));
  g.GCTABPFAD = b.value(QStringLiteral("TabPath"), g.GCDATENPFAD + ZEITRAUM().left(6) + QStringLiteral("/Tabellen/"));
  g.GCSICHPFAD = b.value(QStringLiteral("SichPath"), defaultBackupFolder());
  g.GCIMEXPORTPFAD = b.value(QStringLiteral("ImExportPath"), g.GCDATENPFAD + QStringLiteral("Escape/"));
  g.GCSCHRIFT = b.value(QStringLiteral("SName"), QStringLiteral("ARIAL"));
  g.GNRANDOBEN = b.number(QStringLiteral("OSR"), 100);
  g.GNRANDUNTEN = b.number(QStringLiteral("USR"), 150);
  g.GNRANDLINKS = b.number(QStringLiteral("LSR"), 200);
  g.GNRANDRECHTS = b.number(QStringLiteral("RSR"), 100);
  g.GNSCHRIFT1 = b.number(QStringLiteral("SG1"), 55);
  g.GNSCHRIFT2 = b.number(QStringLiteral("SG2"), 35);
  g.GNSCHRIFT3 = b.number(QStringLiteral("SG3"), 28);
  g.GCZEITQV1 = b.value(QStringLiteral("ZeitQV1"), earliest);
  g.GCZEITQV2 = b.value(QStringLiteral("ZeitQV2"), earliest);
  RegList back;
  b.writeBack(back);
  save(owner, back);
  g.GCTABELLENPROG = b.text(QStringLiteral("TabellenProg"));
  g.GCTEXTPROG = b.text(QStringLiteral("TextProg"));
  g.GCPRUEFORT = b.text(QStringLiteral("PruefOrt"));
}

void readUpdateGroup(desktop::Window* owner) {
  Globals& g = G();
  Group c(owner, {{"URLMerat", 255}, {"Proxy", 150}, {"ProxyName", 20}, {"ProxyPW", 20}, {"ProxyOK", 15},
                  {"DateiVersion", 25}, {"DateiEXE", 25}, {"Intervall", 5}, {"UpdateInfo", 10},
                  {"UpdateDatum", 15}});
  g.GCINTERVALL = c.value(QStringLiteral("Intervall"), QStringLiteral("0"));
  g.GLUPDATEINFO = c.switchOnByDefault(QStringLiteral("UpdateInfo"), true);
  g.GDUPDATEDATUM = CTOD(c.value(QStringLiteral("UpdateDatum"), DTOC(base::today())));
  RegList back;
  c.writeBack(back);
  save(owner, back);
}

} // namespace

QString defaultBackupFolder() { return withSeparator(QDir::homePath()) + QStringLiteral("QVSicherung/"); }

bool SWITCHON(const QString& text) { return base::upperText(text.trimmed()) == QLatin1String("TRUE"); }

void REGDATENAUSLESEN(desktop::Window* owner, const QString& group) {
  const QString g = group.isEmpty() ? QStringLiteral("Start") : group;
  const bool all = g == QLatin1String("Start") || g == QLatin1String("Alle");
  const QString earliest = ZEITSTART(owner);
  if (all) readStartGroups(owner);
  if (all || g == QLatin1String("Pfad")) readPathGroup(owner, earliest);
  if (all || g == QLatin1String("Update")) readUpdateGroup(owner);
  desktop::pumpEvents();
}

} // namespace qv
