#pragma once
// The four area pages of the part-2 entry window (TC2_PAGE1..TC2_PAGE4): the
// points of three examiners per sub-area row, the oral supplementary
// examination M of pages 2-4, the WiSo exemption of page 4, the page record
// of G1_G..G4_G, the weighted sums of GGW_G and the carried-over result of a
// page kept from an earlier attempt.
#include "entry/entrypage.h"

#include <QString>
#include <optional>

namespace qv {

namespace xbase { class Table; }

// What a part-2 page asks of its window beyond the common page owner.
class Part2PageOwner {
public:
  virtual ~Part2PageOwner() = default;
  // Slots 1-4: page complete; 5-7: oral examination held on pages 2-4.
  virtual void TABOK(bool value, int slot) = 0;
  // The grades of pages 2, 3 and 4 joined.
  virtual QString NOTEN() const = 0;
  // The examinee is examined under the regulation of July 2008.
  virtual bool VERORDNUNG() const = 0;
  virtual QString GETZEIT() const = 0;
  virtual void PSHRECHNE(bool beep = true) = 0;
  virtual void PSHSAVE() = 0;
  // True the first time the window is told a key: what it says once for an
  // examinee (the notice of a kept page's table), not again at each reload.
  virtual bool tellKeptOnce(const QString& key) {
    (void)key;
    return true;
  }
  // The exact result of 300 of a kept page (1-4) under the table it was
  // graded with, told before its UPDATE; nothing where no table gives it.
  // A kept area whose stored grade is blank or stale is graded by it.
  virtual void KEPTRESULT(int page, const std::optional<grading::Exact>& result) {
    (void)page;
    (void)result;
  }
};

class TC2_PAGE1 : public ENTRYPAGE {
  Q_OBJECT
public:
  explicit TC2_PAGE1(Window* owner)
      : TC2_PAGE1(owner, QStringLiteral("TC2_PAGE1"), QStringLiteral("Kundenauftrag"), QStringLiteral("Arbeitsauftrag")) {}

  virtual bool SETUP(int group, const QString& period, bool collectWeight = false);
  bool PRESETUP(int group, const QString& period, bool collectWeight = false);
  // Loads the page from the current record of DEVUDAZI.
  void UPDATE(const xbase::Table& devudazi);
  // Shows the result kept from an earlier attempt (repeat flag "1").
  void UPWHOLER(const xbase::Table& devudazi);
  void CLEARGRP(bool enable = true);
  void SETSLE(int rows, bool enable = true);
  void SETCHK1(bool reset = false, int slot = 0);
  void BUTTONCLICK(const QString& name);
  void SETMEP(bool offer, bool rule, int slot);
  void PSHSINN();
  void PSHAUFTEILUNG();
  TC2_PAGE1& RECHNENEU(bool force) override;
  void DISPLAYARRAY();
  QString SCHREIBSATZ() const;
  QString LESEGEWSUMMEN(bool first = false) const;
  QString LESEANFORDERUNG() const;
  QString WICHTUNG() const;
  QString GETWICHTUNG(int page) const;
  // The page weight shown in TXT150.
  grading::Exact weight() const;
  bool hasWeights() const { return _APR.size() >= 8; }
  bool exempt() const;

  // The text of PSHSINN's box and the target rule, for the window and tests.
  struct Target {
    int t = 450;
    bool pointless = false;
  };
  Target target() const;
  QString sinnText() const;
  QString aufteilungText() const;

protected:
  TC2_PAGE1(Window* owner, const QString& name, const QString& caption, const QString& groupCaption);
  Part2PageOwner* part2Owner() const;
  int rowsInUse() const;
  // Caption, group box, tab text and the window's row label from the table's group name.
  void showGroupName(int group);
  // The sub-area rows of a layout: codes, names, weights and their count.
  void showRows(const grading::TextRows& view);
  QString groupCaption_;
};

class TC2_PAGE2 : public TC2_PAGE1 {
  Q_OBJECT
public:
  explicit TC2_PAGE2(Window* owner)
      : TC2_PAGE1(owner, QStringLiteral("TC2_PAGE2"), QStringLiteral("Systementwurf"), QStringLiteral("Systementwurf")) {}
  bool SETUP(int group, const QString& period, bool collectWeight = false) override;

protected:
  TC2_PAGE2(Window* owner, const QString& name, const QString& caption, const QString& groupCaption)
      : TC2_PAGE1(owner, name, caption, groupCaption) {}
};
class TC2_PAGE3 : public TC2_PAGE2 {
  Q_OBJECT
public:
  explicit TC2_PAGE3(Window* owner)
      : TC2_PAGE2(owner, QStringLiteral("TC2_PAGE3"), QStringLiteral("Fu-/Sys-Analyse"),
                  QStringLiteral("Funktions- und Systemanalyse")) {}
};
class TC2_PAGE4 : public TC2_PAGE2 {
  Q_OBJECT
public:
  explicit TC2_PAGE4(Window* owner)
      : TC2_PAGE2(owner, QStringLiteral("TC2_PAGE4"), QStringLiteral("WiSo"), QStringLiteral("Wirtschafts- und Sozialkunde")) {}
};

} // namespace qv
