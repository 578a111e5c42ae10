// The device identifier and the preference store that keeps it.

#include "app_test.h"
#include "common/server/guid.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// reopen() builds a new store from the same directory, so what a test reads afterwards has come
// from the file and not from the old store's memory. prefsPath() names that file for the tests
// that inspect it, damage it or put something in its way.
class IdentityTest : public AppTest {
 protected:
  QString prefsPath() const { return QDir(dataDir.path()).filePath(QStringLiteral("prefs.json")); }
  void reopen() { setPrefs(Prefs::open(dataDir.path())); }
};

TEST_F(IdentityTest, CreatedAndStoredOnTheFirstRunThenKept) {
  const QString first = GUID::getGuid();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(first)
                  .hasMatch());
  EXPECT_EQ(deviceGuid(), first);

  // The identifier is cleared in memory as well as reopening the store. With either one left in
  // place, getGuid() could return the old value without the file having been written.
  deviceGuid().clear();
  reopen();  // the next run
  EXPECT_EQ(GUID::getGuid(), first);
  EXPECT_EQ(deviceGuid(), first);
}

TEST_F(IdentityTest, AStoredEmptyTextIsReplaced) {
  prefs().setString(QStringLiteral("guid"), QString());
  const QString created = GUID::getGuid();
  EXPECT_EQ(created.size(), 36);
  reopen();
  EXPECT_EQ(prefs().getString(QStringLiteral("guid")), created);
}

TEST_F(IdentityTest, TheStoreIsReplacedWholeByRenameWithOwnerOnlyAccess) {
  prefs().setString(QStringLiteral("a"), QStringLiteral("1"));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(prefsPath()).constData(), &before), 0);
  EXPECT_EQ(before.st_mode & 0777, 0600u);

  prefs().setString(QStringLiteral("b"), QStringLiteral("2"));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(prefsPath()).constData(), &after), 0);
  // The inode numbers can be compared because the new file is written while the old one still
  // exists, so the two cannot share a number. Rewriting in place would keep the number.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed into place, not the old one rewritten";
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(QDir(dataDir.path()).entryList(QDir::Files), QStringList{"prefs.json"}) << "no temporary file left";

  QFile file(prefsPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "{\"a\":\"1\",\"b\":\"2\"}");
}

TEST_F(IdentityTest, AnUnreadableStoreIsLoggedAndKeptAside) {
  // The first text is JSON cut off in the middle, the second is valid JSON but an array. Both must
  // count as unreadable.
  for (const QByteArray& broken : {QByteArray("{\"guid\":\"abc"), QByteArray("[1,2]")}) {
    // Without this the file set aside in the first round would still be there in the second, and
    // aside.size() would be 2.
    for (const QString& f : QDir(dataDir.path()).entryList(QDir::Files)) {
      QFile::remove(QDir(dataDir.path()).filePath(f));
    }
    {
      // The inner block ends the QFile's life, which flushes and closes it, before reopen() reads
      // the path.
      QFile file(prefsPath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(broken);
    }
    logs.clear();
    reopen();
    EXPECT_EQ(prefs().getString(QStringLiteral("guid")), std::nullopt);
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("Preference store ")) << logs.lines()[0].toStdString();
    const QStringList aside = QDir(dataDir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(dataDir.path()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken) << "the unreadable file is kept as it was";

    GUID::getGuid();  // the store works again
    EXPECT_TRUE(QFile::exists(prefsPath()));
  }
}

TEST_F(IdentityTest, AFailingStoreEndsGetGuidWithAnError) {
  // The empty text makes getGuid() create a new identifier and store it. The directory made below
  // then blocks that write, and the last check shows that an identifier which could not be stored
  // is not left in memory either.
  prefs().setString(QStringLiteral("guid"), QString());
  ASSERT_TRUE(QFile::remove(prefsPath()));
  ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("prefs.json")));  // nothing can be renamed onto it
  EXPECT_ANY_THROW(GUID::getGuid());
  EXPECT_TRUE(deviceGuid().isEmpty());
}

}  // namespace
}  // namespace nestbay
