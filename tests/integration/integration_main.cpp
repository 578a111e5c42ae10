#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  // Waits in these tests run the event loop, which needs an application object.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
