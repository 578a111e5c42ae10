/*
 * Keeps payloads in files, one per key, so that they outlast the run. Opening scans the folder
 * into entries_, which keeps digests, sizes and order of use but not the text on disk; get reads
 * the file again and checks it. put compares digests and either writes at once or leaves the text
 * in waiting until the entry's timer calls rest. write makes room through dropOldestUntil,
 * replaces the file and starts the next rest. storedBytes_ must stay the sum of the entries'
 * fileBytes, so the two change together.
 */
#include "common/answer_store.h"

#include "common/atomic_file.h"
#include "common/log.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace nestbay {

std::unique_ptr<AnswerStore> AnswerStore::openAnswers(const QString& dataDir) {
  return std::make_unique<AnswerStore>(QDir(dataDir).filePath(QString::fromLatin1(kAnswersFolder)), kAnswerBytes,
                                       settings().offlineBoard);
}

std::unique_ptr<AnswerStore> AnswerStore::openPictures(const QString& dataDir) {
  return std::make_unique<AnswerStore>(QDir(dataDir).filePath(QString::fromLatin1(kPicturesFolder)), kPictureBytes,
                                       settings().offlineBoard);
}

AnswerStore::AnswerStore(QString folder, qint64 byteLimit, bool enabled, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), byteLimit_(byteLimit), enabled_(enabled) {
  if (!enabled_) {
    return;
  }
  if (const auto problem = makeOwnerOnlyFolder(folder_)) {
    log(QStringLiteral("Answer store %1 cannot be used (%2); nothing is kept").arg(folder_, *problem));
    enabled_ = false;
    return;
  }
  load();
}

AnswerStore::~AnswerStore() {
  // Keeps write from starting a rest timer on a store that is going away.
  closing_ = true;
  std::vector<QString> names;
  for (const auto& [name, entry] : entries_) {
    names.push_back(name);
  }
  // Writing may drop other entries to make room.
  for (const QString& name : names) {
    const auto it = entries_.find(name);
    if (it == entries_.end()) {
      continue;
    }
    Entry& entry = it->second;
    cancelTimer(entry.restTimer);
    if (entry.waiting && entry.digest != entry.storedDigest) {
      // The text is moved out first because write clears waiting and may drop the entry, which
      // would leave a reference into it dangling.
      const QByteArray payload = std::move(*entry.waiting);
      entry.waiting.reset();
      write(entry, payload);
    }
  }
}

QString AnswerStore::requestKey(const QString& object, const Json& inner,
                                std::initializer_list<std::string_view> ignoring) {
  // The unordered form sorts its keys at every level.
  nlohmann::json sorted(inner);
  // Only members at the top level are left out. With the object o and the inner
  // {"b":1,"requestGUID":"x","a":2} the key is o, a line break, then {"a":2,"b":1}.
  if (sorted.is_object()) {
    sorted.erase("requestGUID");
    for (const std::string_view name : ignoring) {
      sorted.erase(std::string(name));
    }
  }
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
  // here.
  return object + QLatin1Char('\n') +
         QString::fromStdString(sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString AnswerStore::keyHash(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AnswerStore::nameFor(const QString& key) { return nameForHash(keyHash(key)); }

// Half of the 64 hexadecimal digits, 128 bits, make the name; the header carries the full hash for
// the checks in load and get.
QString AnswerStore::nameForHash(const QString& hash) { return hash.left(32) + QString::fromLatin1(kSuffix); }

int AnswerStore::waitingCount() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e.second.waiting.has_value(); }));
}

QString AnswerStore::filePath(const QString& key) const { return QDir(folder_).filePath(nameFor(key)); }

QByteArray AnswerStore::digestOf(const QByteArray& payload) {
  return QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
}

void AnswerStore::load() {
  struct Found {
    QString name;
    // write gives a UTC time in one fixed format, so comparing the strings compares the times. A
    // file without one sorts first and is dropped first.
    QString at;
    Entry entry;
  };
  std::vector<Found> found;
  const QDir dir(folder_);
  const QStringList names =
      dir.entryList({QStringLiteral("*") + QString::fromLatin1(kSuffix)}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    Read read = readFile(path);
    // The name proves only the first 32 digits, so the length is checked too: a header key cut to
    // those 32 would otherwise pass.
    if (read.problem.isEmpty() && (read.key.size() != 64 || nameForHash(read.key) != name)) {
      read.problem = QStringLiteral("it holds another key");
    }
    if (!read.problem.isEmpty()) {
      setAside(path, read.problem);
      continue;
    }
    Entry entry;
    entry.keyHash = read.key;
    // Equal digests mean nothing is pending, so putting the same text again after a restart writes
    // nothing.
    entry.digest = entry.storedDigest = digestOf(read.payload);
    entry.fileBytes = QFileInfo(path).size();
    found.push_back({name, read.at, std::move(entry)});
  }
  // The order of last use carries over from the times the entries were written.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
  for (Found& f : found) {
    f.entry.used = nextUse_++;
    storedBytes_ += f.entry.fileBytes;
    entries_.emplace(f.name, std::move(f.entry));
  }
  if (storedBytes_ > byteLimit_) {
    dropOldestUntil(0, QString());
  }
}

AnswerStore::Read AnswerStore::readFile(const QString& path) {
  Read read;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    read.problem = file.errorString();
    return read;
  }
  const QByteArray bytes = file.readAll();
  // JSON escapes line breaks inside strings, so write's header is one line and the first break
  // ends it, even when the payload has breaks of its own.
  const qsizetype end = bytes.indexOf('\n');
  if (end < 0) {
    read.problem = QStringLiteral("no header line");
    return read;
  }
  const Json header = json::tryParse(std::string_view(bytes.constData(), static_cast<std::size_t>(end)));
  if (header.is_discarded() || !header.is_object()) {
    read.problem = QStringLiteral("its header is not a JSON object");
    return read;
  }
  const auto key = header.find("key");
  const auto size = header.find("size");
  if (key == header.end() || !key->is_string() || size == header.end() || !size->is_number_integer()) {
    read.problem = QStringLiteral("its header lacks the key or the size");
    return read;
  }
  // The 1 is the line break itself: in a file of 200 bytes with the break at 80, the payload has
  // 119. A file cut short fails the comparison below.
  const qint64 payloadBytes = bytes.size() - end - 1;
  if (size->get<qint64>() != payloadBytes) {
    read.problem = QStringLiteral("it holds %1 bytes instead of %2").arg(payloadBytes).arg(size->get<qint64>());
    return read;
  }
  read.key = json::toQString(*key);
  if (const auto at = header.find("at"); at != header.end() && at->is_string()) {
    read.at = json::toQString(*at);
  }
  read.payload = bytes.mid(end + 1);
  return read;
}

void AnswerStore::setAside(const QString& path, const QString& problem) {
  // The ending comes after the suffix, so the next load, which lists only names ending in the
  // suffix, passes the file by.
  const QString aside = path + QStringLiteral(".unreadable-") + utcNow().toString(QStringLiteral("yyyyMMddTHHmmss"));
  if (QFile::rename(path, aside)) {
    log(QStringLiteral("Answer store file %1 could not be read (%2); kept as %3").arg(path, problem, aside));
  } else {
    log(QStringLiteral("Answer store file %1 could not be read (%2) and cannot be moved aside").arg(path, problem));
  }
}

void AnswerStore::put(const QString& key, const QByteArray& payload) {
  if (!enabled_ || payload.isEmpty()) {
    return;
  }
  const QString name = nameFor(key);
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    Entry entry;
    entry.keyHash = keyHash(key);
    it = entries_.emplace(name, std::move(entry)).first;
  }
  Entry& entry = it->second;
  entry.used = nextUse_++;
  const QByteArray digest = digestOf(payload);
  if (digest == entry.digest) {
    return;
  }
  entry.digest = digest;
  // Otherwise get would return this older text once the newest one is back to what the file holds.
  entry.unwritten.reset();
  // With A written at 0 s, B put at 10 s and C at 20 s, only C is left at 60 s; it is written then
  // and a new minute starts.
  if (entry.resting) {
    // Back to what is on disk: nothing waits any more.
    if (digest == entry.storedDigest) {
      entry.waiting.reset();
    } else {
      entry.waiting = payload;
    }
    return;
  }
  write(entry, payload);
}

void AnswerStore::forget(const QString& key) {
  if (enabled_) {
    drop(nameFor(key));
  }
}

std::optional<QByteArray> AnswerStore::get(const QString& key) {
  if (!enabled_) {
    return std::nullopt;
  }
  const QString name = nameFor(key);
  const auto it = entries_.find(name);
  if (it == entries_.end()) {
    return std::nullopt;
  }
  Entry& entry = it->second;
  entry.used = nextUse_++;
  if (entry.waiting) {
    return entry.waiting;
  }
  if (entry.unwritten) {
    return entry.unwritten;
  }
  if (entry.fileBytes == 0) {
    return std::nullopt;
  }
  const QString path = QDir(folder_).filePath(name);
  Read read = readFile(path);
  if (read.problem.isEmpty() && read.key != entry.keyHash) {
    read.problem = QStringLiteral("it holds another key");
  }
  if (read.problem.isEmpty() && digestOf(read.payload) != entry.storedDigest) {
    read.problem = QStringLiteral("it changed since it was written");
  }
  if (!read.problem.isEmpty()) {
    // drop is not used here, as it would delete the file that setAside keeps. The timer must end
    // too: rest looks entries up by name and would cut short the rest of a new entry under this
    // name.
    cancelTimer(entry.restTimer);
    storedBytes_ -= entry.fileBytes;
    entries_.erase(it);
    setAside(path, read.problem);
    return std::nullopt;
  }
  return read.payload;
}

// Callers must not use entry afterwards: a payload too large for the store drops it.
void AnswerStore::write(Entry& entry, const QByteArray& payload) {
  const QString name = nameForHash(entry.keyHash);
  const QString path = QDir(folder_).filePath(name);
  Json header = Json::object();
  header["key"] = entry.keyHash.toStdString();
  header["at"] = utcNow().toString(Qt::ISODateWithMs).toStdString();
  header["size"] = payload.size();
  const QByteArray bytes = QByteArray::fromStdString(header.dump()) + '\n' + payload;
  if (bytes.size() > byteLimit_) {
    log(QStringLiteral("Answer store %1: %2 bytes for %3 are more than the store holds (%4); not kept")
            .arg(folder_)
            .arg(bytes.size())
            .arg(name)
            .arg(byteLimit_));
    drop(name);
    return;
  }
  // Only the growth needs room. With a bound of 100, 90 stored, an old file of 20 and a new one of
  // 40, room is 20, so others go until at most 80 are stored. Passing name protects entry, held
  // here by reference, from being dropped.
  dropOldestUntil(bytes.size() - entry.fileBytes, name);
  if (const auto problem = writeFileAtomically(path, bytes)) {
    log(QStringLiteral("Cannot write the answer store file %1: %2").arg(path, *problem));
    // The old file is still in place, so fileBytes, storedDigest and storedBytes_ stay as they
    // are.
    entry.unwritten = payload;
  } else {
    storedBytes_ += bytes.size() - entry.fileBytes;
    entry.fileBytes = bytes.size();
    entry.storedDigest = digestOf(payload);
    ++writes_;
  }
  entry.waiting.reset();
  if (closing_) {
    return;
  }
  // A failed write rests too: a full disk is not asked again at every answer.
  entry.resting = true;
  // The timer captures the name, not the entry, which may be dropped before it fires.
  entry.restTimer = after(kWriteGap, this, [this, name] { rest(name); });
}

void AnswerStore::rest(const QString& name) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) {
    return;
  }
  Entry& entry = it->second;
  // Cleared before writing, because write sets both again for the next minute.
  entry.resting = false;
  entry.restTimer = 0;
  if (entry.waiting) {
    const QByteArray payload = std::move(*entry.waiting);
    entry.waiting.reset();
    if (entry.digest != entry.storedDigest) {
      write(entry, payload);
    }
  }
}

void AnswerStore::dropOldestUntil(qint64 room, const QString& keep) {
  int dropped = 0;
  while (storedBytes_ + room > byteLimit_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const bool older = oldest == entries_.end() || it->second.used < oldest->second.used;
      if (it->first != keep && it->second.fileBytes > 0 && older) {
        oldest = it;
      }
    }
    // Nothing is left to drop, and without this the loop would never end.
    if (oldest == entries_.end()) {
      break;
    }
    drop(oldest->first);
    ++dropped;
  }
  if (dropped > 0) {
    log(QStringLiteral("Answer store %1: dropped the %2 entries used longest ago to stay within %3 bytes")
            .arg(folder_)
            .arg(dropped)
            .arg(byteLimit_));
  }
}

void AnswerStore::drop(const QString& name) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) {
    return;
  }
  cancelTimer(it->second.restTimer);
  if (it->second.fileBytes > 0) {
    QFile::remove(QDir(folder_).filePath(name));
    storedBytes_ -= it->second.fileBytes;
  }
  // name may be the map's own key, as when dropOldestUntil calls, so it must not be used once the
  // entry is erased.
  entries_.erase(it);
}

}  // namespace nestbay
