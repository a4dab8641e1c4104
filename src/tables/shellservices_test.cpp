// The main window's services are found along the owner chain.
#include "tables/shellservices.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

class PlainWindow : public desktop::Window {
public:
  using Window::Window;
  QWidget* widget() override { return nullptr; }
};

class StandInShell : public desktop::Window, public desktop::ShellWindow, public ShellServices {
public:
  QWidget* widget() override { return nullptr; }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool, const QString&, const QString&, bool) override { return true; }
  void TABELLENLOESCH() override {}
};

} // namespace

TEST(ShellServices, FoundThroughTheOwnerChainOnlyWhenAMainWindowOwnsIt) {
  StandInShell shell;
  PlainWindow dialog(&shell);
  PlainWindow child(&dialog);
  EXPECT_EQ(SHELLSERVICES(&child), &shell);
  EXPECT_EQ(SHELLSERVICES(&shell), &shell);
  PlainWindow orphan;
  EXPECT_EQ(SHELLSERVICES(&orphan), nullptr);
  EXPECT_EQ(SHELLSERVICES(nullptr), nullptr);
}
