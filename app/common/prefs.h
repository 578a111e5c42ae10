#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace nestbay {

// The key-value preference store: one JSON object of texts in "prefs.json" in the data folder.
// Every write replaces the file atomically (temporary file, sync, rename, sync of the folder) with
// mode 0600, so a power cut never leaves half a file. A file that cannot be read is logged and
// moved aside, never silently overwritten.
class Prefs {
 public:
  static std::unique_ptr<Prefs> open(const QString& dataDir);

  std::optional<QString> getString(const QString& key) const;
  // Raises an error when the store cannot be written. A value equal to the stored one writes
  // nothing.
  void setString(const QString& key, const QString& value);
  // Files written since the store was opened.
  int writeCount() const { return writes_; }

  QString filePath() const { return path_; }

 private:
  explicit Prefs(QString path) : path_(std::move(path)) {}
  void write();

  QString path_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  int writes_ = 0;
};

}  // namespace nestbay
