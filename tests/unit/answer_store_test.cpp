// The last answers and pictures kept on the panel's flash: one key per logical request, written
// only when a text changed and at most once a minute, within the folder's byte bound, in files only
// the owner reads, and a file that cannot be read set aside without taking the rest with it.

#include "app_test.h"
#include "file_facts.h"
#include "common/answer_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <limits>
#include <map>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::inodeOf;
using testing::modeOf;

// The entries' files, without those set aside.
qint64 bytesOnDisk(const QString& folder) {
  qint64 total = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.entry")}, QDir::Files)) {
    total += file.size();
  }
  return total;
}

class AnswerStoreTest : public AppTest {
 protected:
  QString folder() const { return QDir(dataDir.path()).filePath(QStringLiteral("answers")); }
  std::unique_ptr<AnswerStore> open(qint64 limit = AnswerStore::kAnswerBytes) {
    return std::make_unique<AnswerStore>(folder(), limit, true);
  }
  static QByteArray text(const char* value) { return QByteArray(value); }
};

Json billsRequest() {
  return Json::parse(
      R"({"action":"get_bills_for_board","object":"bill","date":"2026-12-18","lists":"[5,7]","user_id":3})");
}

TEST(AnswerStoreKey, TheSameRequestGivesTheSameKeyWhateverItsIdAndKeyOrder) {
  const QString bills = AnswerStore::requestKey(QStringLiteral("bill"), billsRequest());
  const struct {
    const char* what;
    const char* object;
    const char* inner;
    bool same;
  } cases[] = {
      {"keys in another order", "bill",
       R"({"user_id":3,"lists":"[5,7]","date":"2026-12-18","object":"bill","action":"get_bills_for_board"})", true},
      {"with a request id", "bill",
       R"({"requestGUID":"6f1c0e1a-4c1e-4d53-9b7a-2f0a8c1b9e11","action":"get_bills_for_board","object":"bill","date":"2026-12-18","lists":"[5,7]","user_id":3})",
       true},
      {"another day", "bill",
       R"({"action":"get_bills_for_board","object":"bill","date":"2026-12-19","lists":"[5,7]","user_id":3})", false},
      {"other lists", "bill",
       R"({"action":"get_bills_for_board","object":"bill","date":"2026-12-18","lists":"[5]","user_id":3})", false},
      {"another action", "bill",
       R"({"action":"get_bill","object":"bill","date":"2026-12-18","lists":"[5,7]","user_id":3})", false},
      {"another object", "meal",
       R"({"action":"get_bills_for_board","object":"bill","date":"2026-12-18","lists":"[5,7]","user_id":3})", false},
      {"the number 3 as a text", "bill",
       R"({"action":"get_bills_for_board","object":"bill","date":"2026-12-18","lists":"[5,7]","user_id":"3"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString key = AnswerStore::requestKey(QString::fromLatin1(c.object), Json::parse(c.inner));
    EXPECT_EQ(key == bills, c.same) << key.toStdString();
  }

  // Nested objects are sorted too, and a clock reading sent along can be left out.
  const auto weather = [](const char* inner) {
    return AnswerStore::requestKey(QStringLiteral("weather"), Json::parse(inner), {"current"});
  };
  EXPECT_EQ(weather(R"({"action":"w","current":"2026-12-18 06:00:00Z","at":{"x":1,"y":2}})"),
            weather(R"({"at":{"y":2,"x":1},"current":"2026-12-18 06:05:00Z","action":"w"})"));
  EXPECT_NE(weather(R"({"action":"w","at":{"x":1,"y":2}})"), weather(R"({"action":"w","at":{"x":1,"y":3}})"));
}

TEST_F(AnswerStoreTest, AnIdleDayWritesOnlyChangedTextsAtMostOnceAMinutePerKey) {
  auto store = open();
  time.setNow(QDateTime(QDate(2026, 12, 18), QTime(6, 0)));
  const QDate firstDay = now().date();

  // Each content asks on its own rhythm. The day lists ask once a day (the date is in their
  // request), the weather every 5 minutes with an answer that changes each hour, a new batch of
  // jokes every 150 s, the whiteboard at every 10 s turn, its drawing changing for five minutes
  // while someone draws at 18:00.
  struct Content {
    QString key;
    QByteArray last;
  };
  std::map<QString, Content> contents;
  const auto ask = [&](const QString& name, const QString& key, const QByteArray& answer) {
    contents[name] = {key, answer};
    store->put(key, answer);
  };
  const auto dayListKey = [&](const char* object) {
    Json inner = billsRequest();
    inner["object"] = object;
    inner["date"] = now().date().toString(Qt::ISODate).toStdString();
    return AnswerStore::requestKey(QString::fromLatin1(object), inner);
  };
  const QString weatherKey = AnswerStore::requestKey(QStringLiteral("weather"), Json::parse(R"({"action":"w"})"));
  const QString jokesKey = AnswerStore::requestKey(QStringLiteral("joke"), Json::parse(R"({"action":"get10"})"));
  const QString boardKey = AnswerStore::requestKey(QStringLiteral("friend"), Json::parse(R"({"list_id":9})"));

  // Every write replaces the file: its inode tells when each key was written.
  std::map<QString, std::pair<ino_t, qint64>> lastWrite;  // key -> inode, second
  std::map<QString, int> writesPerKey;
  qint64 shortestGap = std::numeric_limits<qint64>::max();
  int jokeBatch = 0;
  QDate askedDay;
  for (qint64 second = 0; second <= 24 * 3600; ++second) {
    if (now().date() != askedDay) {
      askedDay = now().date();
      for (const char* object : {"bill", "calendar", "meal"}) {
        ask(QString::fromLatin1(object), dayListKey(object), QByteArray("[{\"id\":1,\"name\":\"") + object + "\"}]");
      }
    }
    if (second % 300 == 0) {
      ask(QStringLiteral("weather"), weatherKey,
          QByteArray("{\"hour\":") + QByteArray::number(now().time().hour()) + '}');
    }
    if (second % 150 == 0) {
      ask(QStringLiteral("jokes"), jokesKey, QByteArray("[batch ") + QByteArray::number(++jokeBatch) + ']');
    }
    if (second % 10 == 0) {
      const bool before = now().date() == firstDay && now().time() < QTime(18, 0);
      const bool drawing = now().date() == firstDay && !before && now().time() < QTime(18, 5);
      const QByteArray strokes = drawing ? QByteArray::number(second) : QByteArray(before ? "a" : "b");
      ask(QStringLiteral("whiteboard"), boardKey, QByteArray("{\"strokes\":\"") + strokes + "\"}");
    }

    for (const auto& [name, content] : contents) {
      const ino_t inode = inodeOf(store->filePath(content.key));
      auto [it, added] = lastWrite.try_emplace(content.key, inode, second);
      if (!added && it->second.first != inode) {
        shortestGap = std::min(shortestGap, second - it->second.second);
        it->second = {inode, second};
        ++writesPerKey[name];
      } else if (added && inode != 0) {
        ++writesPerKey[name];
      }
    }
    time.advance(milliseconds(1000));
  }
  ASSERT_EQ(now().date(), firstDay.addDays(1));

  EXPECT_GE(shortestGap, 60) << "no key is written twice within a minute";
  for (const char* dayList : {"bill", "calendar", "meal"}) {
    EXPECT_EQ(writesPerKey[QString::fromLatin1(dayList)], 2) << dayList << ": once for each date";
  }
  EXPECT_EQ(writesPerKey[QStringLiteral("weather")], 25) << "once an hour, and the first";
  EXPECT_EQ(writesPerKey[QStringLiteral("jokes")], jokeBatch);
  // The first drawing, each minute of the five it changed in (its first change at once), and the
  // last one a minute after it stopped.
  EXPECT_LE(writesPerKey[QStringLiteral("whiteboard")], 1 + 6 + 1);
  EXPECT_GE(writesPerKey[QStringLiteral("whiteboard")], 1 + 5);
  EXPECT_EQ(store->writeCount(), 6 + 25 + jokeBatch + writesPerKey[QStringLiteral("whiteboard")]);

  // Nothing that waited was lost: a minute on, a fresh store gives each content's last answer.
  time.advance(AnswerStore::kWriteGap);
  store.reset();
  store = open();
  for (const auto& [name, content] : contents) {
    EXPECT_EQ(store->get(content.key), content.last) << name.toStdString();
  }
}

TEST_F(AnswerStoreTest, ATextThatChangesWithinTheMinuteWaitsAndOnlyTheLatestIsWritten) {
  auto store = open();
  const QString key = QStringLiteral("k");
  store->put(key, text("one"));
  ASSERT_EQ(store->writeCount(), 1);
  time.advance(milliseconds(10000));
  store->put(key, text("two"));
  store->put(key, text("three"));
  EXPECT_EQ(store->writeCount(), 1);
  EXPECT_EQ(store->get(key), text("three")) << "the latest answer is what the board draws from";
  time.advance(milliseconds(49999));
  EXPECT_EQ(store->writeCount(), 1);
  time.advance(milliseconds(1));
  EXPECT_EQ(store->writeCount(), 2);
  EXPECT_EQ(open()->get(key), text("three"));

  // Back to the text on disk within the minute: nothing is left to write.
  store->put(key, text("four"));
  store->put(key, text("three"));
  time.advance(AnswerStore::kWriteGap);
  EXPECT_EQ(store->writeCount(), 2);
  EXPECT_EQ(store->waitingCount(), 0);

  // A store that closes writes what waits.
  store->put(key, text("five"));
  time.advance(milliseconds(1000));
  store->put(key, text("six"));
  store.reset();
  EXPECT_EQ(open()->get(key), text("six"));

  // Empty answers (a time-out) are never kept.
  store = open();
  store->put(key, QByteArray());
  EXPECT_EQ(store->get(key), text("six"));
}

TEST_F(AnswerStoreTest, TheStoreStaysWithinItsBoundDroppingTheEntryUsedLongestAgo) {
  const QByteArray block(3000, 'x');
  auto store = open(10000);
  for (const char* key : {"a", "b", "c"}) {
    store->put(QString::fromLatin1(key), block + key);
    time.advance(milliseconds(1000));
  }
  ASSERT_EQ(store->entryCount(), 3);
  store->put(QStringLiteral("a"), block + "a");  // asked again, the same answer: in use
  logs.clear();
  store->put(QStringLiteral("d"), block + "d");
  EXPECT_EQ(store->get(QStringLiteral("b")), std::nullopt) << "b was used longest ago";
  EXPECT_FALSE(QFile::exists(store->filePath(QStringLiteral("b"))));
  for (const char* key : {"a", "c", "d"}) {
    EXPECT_EQ(store->get(QString::fromLatin1(key)), block + key) << key;
  }
  EXPECT_EQ(
      logs.lines(),
      QStringList{QStringLiteral("Answer store %1: dropped the 1 entries used longest ago to stay within 10000 bytes")
                      .arg(folder())});
  EXPECT_LE(store->storedBytes(), 10000);
  EXPECT_EQ(store->storedBytes(), bytesOnDisk(folder()));

  // The order of use outlives a restart: after it, the oldest written goes first.
  store.reset();
  store = open(10000);
  time.advance(milliseconds(1000));
  store->put(QStringLiteral("e"), block + "e");
  EXPECT_EQ(store->entryCount(), 3);
  EXPECT_FALSE(QFile::exists(store->filePath(QStringLiteral("a"))));

  // An answer larger than the whole store is not kept and takes nothing with it.
  logs.clear();
  store->put(QStringLiteral("huge"), QByteArray(20000, 'y'));
  EXPECT_EQ(store->get(QStringLiteral("huge")), std::nullopt);
  EXPECT_EQ(store->entryCount(), 3);
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines().first().contains(QStringLiteral("are more than the store holds (10000); not kept")));
}

TEST_F(AnswerStoreTest, AnswersAndPicturesKeepToTheirBoundsBesideThePreferenceStore) {
  const struct {
    std::unique_ptr<AnswerStore> (*open)(const QString&);
    const char* folder;
    qint64 limit;
    int size;
  } cases[] = {{&AnswerStore::openAnswers, "answers", 2 * 1024 * 1024, 40000},
               {&AnswerStore::openPictures, "pictures", 8 * 1024 * 1024, 300000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto store = c.open(dataDir.path());
    ASSERT_TRUE(store->enabled());
    EXPECT_EQ(store->folder(), QDir(dataDir.path()).filePath(QString::fromLatin1(c.folder)));
    EXPECT_EQ(store->byteLimit(), c.limit);
    // Half again as much as the bound, each answer a little different.
    const int count = static_cast<int>(c.limit * 3 / 2 / c.size);
    for (int i = 0; i < count; ++i) {
      store->put(QStringLiteral("https://pictures.test/%1").arg(i),
                 QByteArray(c.size, static_cast<char>('a' + i % 26)));
      time.advance(milliseconds(100));
    }
    EXPECT_LE(bytesOnDisk(store->folder()), c.limit);
    EXPECT_GT(bytesOnDisk(store->folder()), c.limit - 2 * c.size) << "it fills up to the bound";
    EXPECT_TRUE(store->get(QStringLiteral("https://pictures.test/%1").arg(count - 1)).has_value());
    EXPECT_FALSE(store->get(QStringLiteral("https://pictures.test/0")).has_value());
  }
}

TEST_F(AnswerStoreTest, AFileThatCannotBeWrittenIsLoggedOnceAndTheAnswerStillServes) {
  auto store = open();
  const QString key = QStringLiteral("k");
  // Nothing can be renamed onto a folder: as far as the store can tell, the disk refuses.
  ASSERT_TRUE(QDir().mkdir(store->filePath(key)));
  store->put(key, text("one"));
  EXPECT_EQ(logs.starting(QStringLiteral("Cannot write the answer store file ")).size(), 1);
  EXPECT_EQ(store->get(key), text("one"));
  EXPECT_EQ(store->writeCount(), 0);
  EXPECT_EQ(store->storedBytes(), 0);

  time.advance(AnswerStore::kWriteGap * 10);
  store->put(key, text("one"));
  EXPECT_EQ(logs.starting(QStringLiteral("Cannot write the answer store file ")).size(), 1)
      << "not tried again for the same text";

  ASSERT_TRUE(QDir().rmdir(store->filePath(key)));
  store->put(key, text("two"));
  EXPECT_EQ(store->writeCount(), 1);
  EXPECT_EQ(open()->get(key), text("two"));
}

TEST_F(AnswerStoreTest, FilesAreReplacedWholeAndReadByTheirOwnerAlone) {
  auto store = open();
  struct stat st {};
  store->put(QStringLiteral("k"), text("one"));
  const QString path = store->filePath(QStringLiteral("k"));
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  const ino_t first = st.st_ino;

  time.advance(AnswerStore::kWriteGap);
  store->put(QStringLiteral("k"), text("two"));
  EXPECT_NE(inodeOf(path), first) << "a new file renamed over the old one, never rewritten in place";
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()})
      << "no temporary file is left";

  // A key's text never becomes a path: whatever it holds, the file lies in the folder.
  const QString odd = QStringLiteral("../../prefs.json\n/etc/passwd");
  store->put(odd, text("x"));
  EXPECT_EQ(QFileInfo(store->filePath(odd)).absolutePath(), QFileInfo(folder()).absoluteFilePath());
  EXPECT_EQ(open()->get(odd), text("x"));

  // Nor does it reach the file: a request may carry the device identifier.
  const QString jokes = AnswerStore::requestKey(
      QStringLiteral("joke"), Json::parse(R"({"action":"get10","guid":"3f2b8c1e-55aa-4f0e-9d7c-0a1b2c3d4e5f"})"));
  store->put(jokes, text("[]"));
  QFile file(store->filePath(jokes));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("3f2b8c1e"));
}

TEST_F(AnswerStoreTest, AFileThatCannotBeReadIsSetAsideAndTheRestIsKept) {
  const QString key = QStringLiteral("bill\n{}");
  const QString kept = QStringLiteral("calendar\n{}");
  {
    auto store = open();
    store->put(key, text("[1]"));
    store->put(kept, text("[2]"));
  }
  const QString path = open()->filePath(key);
  const QString otherKeysFile = open()->filePath(kept);
  QFile file(otherKeysFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray otherKeysBytes = file.readAll();
  file.close();

  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  const struct {
    const char* what;
    QByteArray bytes;
    const char* problem;
  } cases[] = {
      {"empty", QByteArray(), "no header line"},
      {"not JSON", QByteArray("\x00\xff garbage\n[1]", 14), "its header is not a JSON object"},
      {"without a size", "{\"key\":\"" + hash + "\"}\n[1]", "its header lacks the key or the size"},
      {"cut short", "{\"key\":\"" + hash + "\",\"size\":10}\n[1]", "it holds 3 bytes instead of 10"},
      {"another key's file", otherKeysBytes, "it holds another key"},
      {"a key cut short", "{\"key\":\"" + hash.left(32) + "\",\"size\":3}\n[1]", "it holds another key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& name : QDir(folder()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files)) {
      QFile::remove(QDir(folder()).filePath(name));
    }
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(c.bytes);
    broken.close();
    logs.clear();

    auto store = open();
    EXPECT_EQ(store->get(key), std::nullopt) << "the display starts as if it had never had it";
    EXPECT_EQ(store->get(kept), text("[2]")) << "the other answers are still there";
    const QStringList aside =
        QDir(folder()).entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(logs.lines(),
              QStringList{QStringLiteral("Answer store file %1 could not be read (%2); kept as %3")
                              .arg(path, QString::fromLatin1(c.problem), QDir(folder()).filePath(aside.first()))});
    store->put(key, text("[3]"));
    EXPECT_EQ(open()->get(key), text("[3]")) << "and the key is stored again";
  }

  // A file spoilt while the program runs is found when it is read.
  auto store = open();
  QFile spoilt(otherKeysFile);
  ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
  spoilt.write("{\"key\":\"" + QCryptographicHash::hash(kept.toUtf8(), QCryptographicHash::Sha256).toHex() +
               "\",\"size\":3}\n[9]");
  spoilt.close();
  EXPECT_EQ(store->get(kept), std::nullopt);
  EXPECT_FALSE(QFile::exists(otherKeysFile));
  EXPECT_EQ(store->storedBytes(), bytesOnDisk(folder()));
  EXPECT_EQ(store->entryCount(), 1);
}

TEST_F(AnswerStoreTest, SwitchedOffTheStoreKeepsNothingAndTouchesNoFile) {
  // Only "0" switches it off; unset or any other value leaves it on.
  const struct {
    const char* value;
    bool on;
  } values[] = {{nullptr, true}, {"0", false}, {" 0\n", false}, {"1", true}, {"no", true}};
  for (const auto& v : values) {
    if (v.value == nullptr) {
      qunsetenv("NESTBAY_OFFLINE_BOARD");
    } else {
      qputenv("NESTBAY_OFFLINE_BOARD", v.value);
    }
    EXPECT_EQ(Settings::fromEnvironment().offlineBoard, v.on) << (v.value ? v.value : "unset");
  }
  qunsetenv("NESTBAY_OFFLINE_BOARD");

  Settings off = settings();
  off.offlineBoard = false;
  setSettings(off);
  auto answers = AnswerStore::openAnswers(dataDir.path());
  auto pictures = AnswerStore::openPictures(dataDir.path());
  for (AnswerStore* store : {answers.get(), pictures.get()}) {
    EXPECT_FALSE(store->enabled());
    store->put(QStringLiteral("k"), text("one"));
    EXPECT_EQ(store->get(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(store->writeCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(store->folder()));
  }

  Settings on = settings();
  on.offlineBoard = true;
  setSettings(on);
  EXPECT_TRUE(AnswerStore::openAnswers(dataDir.path())->enabled());
}

}  // namespace
}  // namespace nestbay
