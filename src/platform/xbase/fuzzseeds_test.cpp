// The seeds of the tag-file fuzz targets are whole tag files, so that the
// fuzzing starts from inputs that reach past the header checks.
#include "platform/xbase/tagfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

TEST(FuzzSeeds, TheTagSeedsAreWholeTagFiles) {
  QTemporaryDir dir;
  for (const auto& [format, target] : {std::pair{TagFormat::Ntx, "ntx_fuzz"}, std::pair{TagFormat::Cdx, "cdx_fuzz"}}) {
    const QDir seeds(QStringLiteral(QV_TESTDATA_DIR "/fuzz-seeds/") + QLatin1String(target));
    const QStringList files = seeds.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty()) << target;
    for (const QString& f : files) {
      SCOPED_TRACE((QLatin1String(target) + u'/' + f).toStdString());
      const QString copy = dir.filePath(f + tagExtension(format));
      ASSERT_TRUE(QFile::copy(seeds.filePath(f), copy));
      QString error;
      auto tag = TagFile::open(copy, format, &error);
      ASSERT_TRUE(tag) << error.toStdString();
      EXPECT_TRUE(tag->verify(&error)) << error.toStdString();
      EXPECT_EQ(tag->count(), 60);
    }
  }
}
