// Reading the update archive and hash lists, where listed files may go, and what counts as changed.

#include "common/error.h"
#include "common/update_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nestbay::update_files {
namespace {

// Each row pairs a path as a list gives it with the relative path expected back, or nullptr where
// it must be refused. Backslashes come back as slashes. Refused are parent and "." steps, absolute
// paths, colons (drives and streams), empty steps and the empty text. The first folder "update" is
// refused in either letter case, but as a whole name: "updates\x" passes.
TEST(UpdatePaths, OnlyPathsInsideTheProgramFolderAreWritable) {
  const std::pair<const char*, const char*> cases[] = {
      {"nestbay_display", "nestbay_display"},
      {"data\\app.so", "data/app.so"},
      {"data\\assets\\images\\nestlogo1.png", "data/assets/images/nestlogo1.png"},
      {"data/large assets/a b.txt", "data/large assets/a b.txt"},
      {"updates\\x", "updates/x"},
      {"..\\..\\evil", nullptr},
      {"data\\..\\..\\evil", nullptr},
      {"..", nullptr},
      {".\\x", nullptr},
      {"\\abs", nullptr},
      {"/etc/passwd", nullptr},
      {"C:\\Windows\\evil.dll", nullptr},
      {"c:evil", nullptr},
      {"data\\app.so:stream", nullptr},
      {"data\\\\app.so", nullptr},
      {"data\\", nullptr},
      {"", nullptr},
      {"update\\.complete.json", nullptr},
      {"UPDATE\\data\\app.so", nullptr},
  };
  for (const auto& [listed, relative] : cases) {
    const std::optional<QString> result = safeRelativePath(QString::fromUtf8(listed));
    if (relative == nullptr) {
      EXPECT_FALSE(result.has_value()) << listed << " -> " << result.value_or(QString()).toStdString();
    } else {
      // A refusal becomes a visible text here, so a wrongly refused path fails as a readable
      // mismatch instead of throwing from an empty optional.
      EXPECT_EQ(result.value_or(QStringLiteral("<refused>")), QString::fromUtf8(relative)) << listed;
    }
  }
  // The NUL case cannot stand in the table: a C string ends at its first NUL, so it would be read
  // as plain "data".
  EXPECT_FALSE(safeRelativePath(QStringLiteral("data") + QChar(u'\0') + QStringLiteral("x")).has_value());
}

// `build` is pasted in without quotes, so the caller picks its JSON type: "4" gives a number,
// "\"4\"" a text and "4.5" a fraction. `extra` lands just before the closing brace and may add a
// key or repeat one. The version also goes into the message and the URL, which tells a test which
// item those came from.
QByteArray itemJson(const char* version, const char* build, const char* platform, const char* extra = "") {
  return QByteArray(R"({"version":")") + version + R"(","shortVersion":)" + build +
         R"(,"changes":[{"type":null,"message":"m )" + version +
         R"("}],"date":"2026-12-01","mandatory":false,"url":"https://h/)" + version + R"(","platform":")" + platform +
         "\"" + extra + "}";
}

QByteArray archiveOf(const QList<QByteArray>& items) {
  return R"({"appName":"a","description":"d","items":[)" + items.join(',') + "]}";
}

// For linux the builds are 4, 4 and 2, as the windows 9 does not count. The tie goes to 1.0.4,
// listed after 1.0.3, while 1.0.1 shows that being last is not enough.
TEST(UpdateArchive, TheGreatestBuildForThePlatformWinsTheLaterOfEqualOnes) {
  const ArchiveItem chosen = newestItem(archiveOf({itemJson("1.0.3", "4", "linux"), itemJson("1.0.9", "9", "windows"),
                                                   itemJson("1.0.4", "4", "linux"), itemJson("1.0.1", "2", "linux")}),
                                        QStringLiteral("linux"));
  EXPECT_EQ(chosen.version, "1.0.4");
  EXPECT_EQ(chosen.shortVersion, 4);
  EXPECT_EQ(chosen.url, "https://h/1.0.4");
  EXPECT_EQ(chosen.changeMessages, QStringList{"m 1.0.4"});
  EXPECT_EQ(newestItem(archiveOf({itemJson("1.0.3", "4", "linux"), itemJson("1.0.9", "9", "windows")}),
                       QStringLiteral("windows"))
                .version,
            "1.0.9");
}

// In order: no JSON, a root that is no object, items that are no array, no items, none for linux,
// a build given as text, a fractional build, an item lacking fields such as the URL, and a second
// "mandatory" that is a text.
TEST(UpdateArchive, ArchivesWithoutAUsableItemAreErrors) {
  const QByteArray cases[] = {
      "",
      "[]",
      R"({"items":{}})",
      archiveOf({}),
      archiveOf({itemJson("1.0.9", "9", "windows")}),
      archiveOf({itemJson("1.0.3", "\"4\"", "linux")}),
      archiveOf({itemJson("1.0.3", "4.5", "linux")}),
      archiveOf({R"({"version":"1.0.3","shortVersion":4,"platform":"linux"})"}),
      archiveOf({itemJson("1.0.3", "4", "linux", R"(,"mandatory":"yes")")}),
  };
  for (const QByteArray& archive : cases) {
    EXPECT_THROW(newestItem(archive, QStringLiteral("linux")), std::exception) << archive.toStdString();
  }
}

TEST(UpdateHashList, EntriesNeedTheirThreeFieldsOfTheRightKind) {
  // In the raw literal the two backslashes are a JSON escape for one, so the entry holds
  // data\app.so. Reading keeps the separator as listed.
  const QList<HashEntry> entries = readHashList(R"([{"path":"data\\app.so","calculatedHash":"abc=","length":12}])");
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].path, "data\\app.so");
  EXPECT_EQ(entries[0].calculatedHash, "abc=");
  EXPECT_EQ(entries[0].length, 12);
  const QByteArray bad[] = {
      "{}",
      R"([{"path":"a","calculatedHash":"x"}])",
      R"([{"path":"a","calculatedHash":"x","length":"12"}])",
      R"([{"path":"a","calculatedHash":"x","length":-1}])",
      R"([{"path":7,"calculatedHash":"x","length":1}])",
      R"([5])",
      // One path twice, however it is written: the list is refused whole.
      R"([{"path":"data\\app.so","calculatedHash":"x","length":1},{"path":"data\\app.so","calculatedHash":"x","length":1}])",
      R"([{"path":"data\\app.so","calculatedHash":"x","length":1},{"path":"DATA/App.so","calculatedHash":"y","length":2}])",
  };
  for (const QByteArray& list : bad) {
    EXPECT_THROW(readHashList(list), std::exception) << list.toStdString();
  }
}

TEST(UpdateHashList, ChangedFilesAreThoseMissingUnreadableOrDifferent) {
  QTemporaryDir program;
  // Parent folders come first, since opening a file for writing does not create them. The file
  // closes as the lambda returns, so its bytes are on disk before anything is hashed.
  auto put = [&](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(program.filePath(path)).absolutePath());
    QFile file(program.filePath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  put("same.txt", "same");
  put("data/differs.txt", "old");
  put("outside.txt", "same");
  auto entry = [](const char* path, const QByteArray& bytes) {
    return HashEntry{QString::fromUtf8(path),
                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512).toBase64()),
                     bytes.size()};
  };
  // Ties the helper's hash, Base64 of BLAKE2b-512, to the one the program computes. If the two
  // forms differed, same.txt would count as changed.
  EXPECT_EQ(hashOfFile(program.filePath("same.txt")), entry("", "same").calculatedHash);
  // "old" and "new" are both three bytes long, so only the hash tells them apart. The last entry
  // leads to an existing file with matching bytes and still counts as changed, because a path with
  // a parent step is refused.
  const QList<HashEntry> listed = {entry("same.txt", "same"), entry("data\\differs.txt", "new"),
                                   entry("data\\missing.txt", "x"), entry("data\\..\\outside.txt", "same")};
  QStringList changed;
  for (const HashEntry& e : changedFiles(listed, program.path())) {
    changed.append(e.path);
  }
  // Entries come back in list order with their paths as listed.
  EXPECT_EQ(changed, QStringList({"data\\differs.txt", "data\\missing.txt", "data\\..\\outside.txt"}));
}

}  // namespace
}  // namespace nestbay::update_files
