#include <QCoreApplication>
#ifdef VQX_TEST_GUI
#include <QApplication>
#endif
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/clsLogFile.h"
#ifdef VQX_TEST_GUI
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#endif

// Every suite runs with its own settings store and error log in a temporary folder, and in
// an English locale, so nothing touches the user's own files and dates read the same.
int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("VQX_LOG_DIR", (home.path() + "/log").toLocal8Bit());
#ifdef VQX_TEST_GUI
  // Windows are tested without a display, also when ctest lists the tests.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // No question may wait for a person who is not there.
  vqx::ui::SetQuestionSink([](vqx::ui::Question question, const QString&, const QString&) {
    return vqx::test::DefaultAnswer(question);
  });
  // The splash only holds the Tools panel back.
  vqx::ui::mdiMain::ShowSplash = false;
#else
  QCoreApplication app(argc, argv);
#endif
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/config");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  vqx::clsLogFile::SetFolder(home.path() + "/log");
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  return rc;
}
