/*
 * Runs the tests inside one offscreen Qt application; the platform must be chosen before it is
 * constructed.
 */
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2+3"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
