#pragma once
// The tab pages of the entry windows: one base shared by the part-1 pages
// (TC1_PAGE1..TC1_PAGE5) and the part-2 pages, and the part-1 page itself.
// A page holds the points of the three examiners per sub-area row, finds its
// fields by name, checks each value when the field is left, hands it to the
// entry jumps and recomputes while the window's "immer Rechnen" is on.
#include "entry/batchentry.h"
#include "grading/context.h"
#include "grading/exact.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "platform/desktop/dialog.h"

#include <QString>
#include <QStringList>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace qv {

using desktop::Window;

// The layout of both page classes in dialog units: columns and rows of the point grid.
namespace pagegrid {
inline constexpr int kColCode = 13, kColName = 33, kColWeight = 113, kColP[3] = {140, 166, 193}, kColSum = 220,
                     kColPct = 260;
inline constexpr int kRowY[5] = {30, 43, 55, 67, 80};
// Captions of the summary rows start in the empty code column and end before the weights.
inline constexpr int kCaptionWidth = kColWeight - 2 - kColCode;
inline constexpr int kRowS = 92;  // the row "gewicht.Schnitt je Prüfer S"
inline constexpr int kSumX[5] = {kColP[0], kColP[1], kColP[2], kColSum, kColPct};

// A centred value text, a fixed label and a point field of a page.
void addText(desktop::ControlTable& t, const QString& name, int id, int x, int y, int w, const QString& caption = QString(),
             unsigned style = desktop::ControlStyle::AlignCenter | desktop::ControlStyle::VCenter);
void addLabel(desktop::ControlTable& t, int x, int y, int w, const QString& caption);
void addPoint(desktop::ControlTable& t, int n, int id, int x, int y);

// The resource ids of the point grid of a page.
struct GridIds {
  int group, txt1;
  int code[5], name[5], weight[5], sum[5], pct[5];
  int sWeight;
  int s[5];
};
// The group box, the heads, the sub-area rows 1-5 with their point fields and
// the S row of a page. weightHead: the caption of the weight column.
void addGrid(desktop::ControlTable& t, const GridIds& ids, const QString& groupCaption, const QString& weightHead);
} // namespace pagegrid

// What a page asks of the entry window that owns it.
class EntryPageOwner {
public:
  virtual ~EntryPageOwner() = default;
  virtual QTabWidget* TAB() = 0;
  virtual void PRUEFCHANGE() = 0;
  virtual void ENABLERECHNE() = 0;
  virtual void DISPLAYTEXT(int page, const QString& text) = 0;
  // The page's result: points on the 300-point scale, per cent, page number, weight.
  virtual void UPDATE(const QString& sum, const QString& percent, int page, const grading::Exact& weight) = 0;
  // The trade the window was opened for, which its pages grade by; empty: the program's.
  virtual QString entryTrade() const { return QString(); }
};

// The operations both page classes share.
class ENTRYPAGE : public desktop::Dialog, public TaskEntryPage {
  Q_OBJECT
public:
  ENTRYPAGE(Window* owner, const QString& name, const QString& caption, int pointFields);

  // Field-name look-ups: "SLE" + n, "TXT" + n, "CHK" + n.
  QLineEdit* field(int n) const;
  QLabel* label(const QString& name) const;
  QCheckBox* box(const QString& name) const;
  int pointFields() const { return pointFields_; }

  // The change handling of a point field (written from code too).
  void EDITCHANGE();
  // A point field got (true) or lost (false) the focus.
  void EDITFOCUSCHANGE(QLineEdit* field, bool gotFocus);
  void EDITSLE1(bool enable);
  void SETFOC();
  void SLEUPDATE(const QString& controlName, const QStringList& values) override;
  grading::TextRows GRUPPE() const override { return _APR; }
  QString pageCaption() const override { return windowTitle(); }
  // Writes result slots into a run of fields: prefix + first..last from slot.
  ENTRYPAGE& SETCONTROL(int first, int last, int slot, const QString& prefix);
  ENTRYPAGE& ERFSPRUNG(int nField);
  ENTRYPAGE& SETTABFOCUS();
  virtual ENTRYPAGE& RECHNENEU(bool force) = 0;

  // What the page grades with: the program's values and the trade of the
  // window that owns it (the trade it was opened for).
  grading::GradingContext gradingContext();
  bool itTrade() { return gradingContext().itTrade(); }
  // HOLEGRUPPE for that trade: the rows of group cGroup; a missing table sets GLABBRUCH.
  grading::TextRows groupRows(bool lPart2, const QString& cPeriod, bool lWithA);

  // Esc on a page ends the window, as it does in the window's own fields.
  void PSHCANCEL() override;

  // The state the window and the tests read.
  const grading::PointArray& points() const { return _AIN; }
  const grading::ResultArray& results() const { return _AOUT; }
  bool changed() const { return _LCHANGE; }
  QString lastField() const { return _CCONTROL; }
  int group() const { return _CGRUPPE.toInt(); }
  // 1 green, 2 red (the tab's lamp).
  int lamp() const { return lamp_; }

protected:
  EntryPageOwner* pageOwner() const;
  void enableField(QLineEdit* field, bool on);
  void setLamp(int image);
  void writeField(int n, const QString& text);
  // A page is set up for one weighting table: every point field emptied
  // (no entry of the clerk's, nothing changed) and locked until a load opens
  // the rows of that table.
  void blankPoints();
  // The point fields of the sub-area rows beyond `rows` emptied and locked:
  // only the rows of the page's table are live.
  void lockRowsBeyond(int rows);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab (and Enter) from the page's last open field goes round to its first
  // point field, Shift+Tab from the first to the last: the points typed on
  // stay on the page instead of landing in the window's exam number.
  bool focusNextPrevChild(bool next) override;
  // Puts the filter and change handling on the point fields (after buildControls).
  void wirePointFields();

  grading::PointArray _AIN;
  grading::TextRows _APR;
  grading::ResultArray _AOUT;
  std::array<grading::Exact, 2> _ASG{};
  bool _LCHANGE = false;
  bool _LMERK = false;
  QString _CGRUPPE;
  QString _CCONTROL;

private:
  int pointFields_;
  int lamp_ = 2;
  bool checking_ = false;  // MAXCONTROL's box is up
};

// The part-1 page of group 1; pages 2-5 differ in name, caption and set-up.
class TC1_PAGE1 : public ENTRYPAGE {
  Q_OBJECT
public:
  explicit TC1_PAGE1(Window* owner) : TC1_PAGE1(owner, QStringLiteral("TC1_PAGE1"), QStringLiteral("Planung")) {}

  virtual bool SETUP(int group, const QString& period);
  void PRESETUP(int group, const QString& period);
  void UPDATE(const xbase::Table& devudazi);
  void CLEARGRP(bool enable = true);
  void SETSLE(int rows, bool enable = true);
  void SETCHK1();
  void SETCHK2();
  void EDITSLE2(bool enable);
  void BUTTONCLICK(const QString& name);
  TC1_PAGE1& RECHNENEU(bool force) override;
  void DISPLAYARRAY();
  QString SCHREIBSATZ() const;
  QString LESEGEWSUMMEN() const;
  QString LESEANFORDERUNG() const;
  // The page's weight in per cent of the part (TXT100).
  grading::Exact weight() const;
  // The weighting table had the page's group.
  bool hasWeights() const { return _APR.size() >= 8; }

protected:
  TC1_PAGE1(Window* owner, const QString& name, const QString& caption);
  int rowsInUse() const;

private:
  // Applies the state of a phase's box (1 or 2): its weight, flag and fields.
  void applyPhase(int phase);
};

class TC1_PAGE2 : public TC1_PAGE1 {
  Q_OBJECT
public:
  explicit TC1_PAGE2(Window* owner) : TC1_PAGE1(owner, QStringLiteral("TC1_PAGE2"), QStringLiteral("Montage")) {}
};
class TC1_PAGE3 : public TC1_PAGE1 {
  Q_OBJECT
public:
  explicit TC1_PAGE3(Window* owner) : TC1_PAGE1(owner, QStringLiteral("TC1_PAGE3"), QStringLiteral("Sicherheit")) {}
};
class TC1_PAGE4 : public TC1_PAGE1 {
  Q_OBJECT
public:
  explicit TC1_PAGE4(Window* owner) : TC1_PAGE1(owner, QStringLiteral("TC1_PAGE4"), QStringLiteral("Fehlersuche")) {}
};
class TC1_PAGE5 : public TC1_PAGE1 {
  Q_OBJECT
public:
  explicit TC1_PAGE5(Window* owner) : TC1_PAGE1(owner, QStringLiteral("TC1_PAGE5"), QStringLiteral("Übergabe")) {}
  // Also names its own tab after the group.
  bool SETUP(int group, const QString& period) override;
};

} // namespace qv
