// Button pictures: one class per picture name, each a drawn icon of its size.
#include "dialogs/pictures.h"
#include "testsupport/screenshot.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// One row of the expected-picture table: how to build the picture, and the name and design size it
// must report.
struct Entry {
  std::function<Picture()> make;
  QString name;
  QSize size;
};

// Built once; its order is also the column order of the screenshot sheet.
const std::vector<Entry>& all() {
  static const std::vector<Entry> entries = {
      {[] { return OK(); }, "OK", {32, 32}},         {[] { return RAUS(); }, "Raus", {32, 32}},
      {[] { return DATEI(); }, "Datei", {32, 32}},   {[] { return SAFE(); }, "Safe", {32, 32}},
      {[] { return DRUCKEN(); }, "Drucken", {32, 32}}, {[] { return DELETE(); }, "Delete", {32, 32}},
      {[] { return NEU(); }, "Neu", {32, 32}},       {[] { return SUCHE(); }, "Suche", {32, 32}},
      {[] { return UNDO(); }, "UNDO", {32, 32}},     {[] { return AUGE(); }, "Auge", {14, 16}},
      {[] { return EDIT12(); }, "Edit12", {32, 32}}, {[] { return GRUEN8(); }, "Gruen8", {8, 8}},
      {[] { return ROT8(); }, "Rot8", {8, 8}},
  };
  return entries;
}

// Share of pixels that are drawn (not transparent).
double coverage(const QImage& img) {
  // Any pixel with alpha counts as drawn, antialiased edges included. An 8 x 8 lamp must cover at
  // least 13 of its 64 pixels to pass the 0.2 share.
  int drawn = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) drawn += qAlpha(img.pixel(x, y)) > 0;
  return double(drawn) / (img.width() * img.height());
}

TEST(Pictures, EachClassDrawsItsPictureAtItsSize) {
  QVector<QImage> seen;
  for (const Entry& e : all()) {
    const Picture p = e.make();
    EXPECT_EQ(p.name(), e.name);
    EXPECT_EQ(p.designSize(), e.size) << e.name.toStdString();
    // ASSERT ends the test at the first null icon, because its pixmap would be empty.
    ASSERT_FALSE(p.isNull()) << e.name.toStdString();
    const QImage img = p.pixmap(e.size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(img.size(), e.size);
    EXPECT_GT(coverage(img), 0.2) << e.name.toStdString();
    // Each image is compared with all earlier ones, so two classes that draw the same picture
    // fail.
    for (const QImage& other : seen) EXPECT_NE(img, other) << e.name.toStdString() << " looks like another picture";
    seen.append(img);
  }
}

TEST(Pictures, FreshObjectPerConstructionAndSizeOverride) {
  // Two separate objects of one class must give equal images.
  const RAUS a, b;
  EXPECT_EQ(a.pixmap(32).toImage(), b.pixmap(32).toImage());
  const RAUS big(0, 48, 48);
  EXPECT_EQ(big.designSize(), QSize(48, 48));
  const RAUS half(0, 48, 0);  // only both together replace the size
  EXPECT_EQ(half.designSize(), QSize(32, 32));
}

// A picture is drawn once per size and shared by every object made of it
// afterwards; the print program's close picture, named like the main
// program's, and another size are drawings of their own.
TEST(Pictures, DrawnOncePerPictureAndSize) {
  struct Case {
    const char* what;
    std::function<Picture()> first, second;
    QSize size;
    bool shared;
  };
  // Only the shared cases also compare images; the others check only that the cache keys differ.
  const Case cases[] = {
      {"the same picture twice", [] { return RAUS(); }, [] { return RAUS(); }, {32, 32}, true},
      {"the same picture at its own size twice", [] { return RAUS(0, 48, 48); }, [] { return RAUS(0, 48, 48); }, {48, 48}, true},
      {"the print program's close picture", [] { return RAUS(); }, [] { return druck::RAUS(); }, {32, 32}, false},
      {"another size", [] { return RAUS(); }, [] { return RAUS(0, 48, 48); }, {32, 32}, false},
  };
  for (const Case& c : cases) {
    const Picture a = c.first(), b = c.second();
    // Equal cache keys mean both objects hold the same stored icon, not merely equal images.
    EXPECT_EQ(a.cacheKey() == b.cacheKey(), c.shared) << c.what;
    const QImage ia = a.pixmap(c.size).toImage(), ib = b.pixmap(c.size).toImage();
    if (c.shared) {
      EXPECT_EQ(ia, ib) << c.what;
    }
  }
  // The two close pictures differ in what they show.
  EXPECT_NE(RAUS().pixmap(32).toImage(), druck::RAUS().pixmap(32).toImage());
}

TEST(Pictures, ButtonShowsPictureAndKeepsItsAltLetter) {
  // The "&" before "p" makes Alt+P the shortcut. The test checks that the text is cleared, the
  // accessible name drops the "&", and the icon takes SAFE's 32 x 32 size.
  QPushButton button(QStringLiteral("S&peichern"));
  setButtonPicture(&button, SAFE(), QStringLiteral("akt. Text speichern"));
  EXPECT_TRUE(button.text().isEmpty());
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Speichern"));
  EXPECT_EQ(button.shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
  EXPECT_EQ(button.toolTip(), QStringLiteral("akt. Text speichern"));
  EXPECT_EQ(button.iconSize(), QSize(32, 32));
  EXPECT_FALSE(button.icon().isNull());
}

TEST(Pictures, Sheet) {
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  int i = 0;
  for (const Entry& e : all()) {
    const Picture p = e.make();
    auto* img = new QLabel;
    img->setPixmap(p.pixmap(p.designSize()));
    img->setAlignment(Qt::AlignCenter);
    auto* big = new QLabel;
    // A second row at three times the design size shows each drawing enlarged.
    big->setPixmap(p.pixmap(p.designSize() * 3));
    big->setAlignment(Qt::AlignCenter);
    grid->addWidget(img, 0, i);
    grid->addWidget(big, 1, i);
    grid->addWidget(new QLabel(e.name), 2, i);
    ++i;
  }
  sheet.adjustSize();
  // Passes when the screenshot call returns something non-empty; the image itself is there to be
  // looked at.
  EXPECT_FALSE(test::screenshot(&sheet, QStringLiteral("pictures")).isEmpty());
}

} // namespace
