/*
 * Implements clsRegistry on QSettings. Each call opens the key path as a fresh QSettings object,
 * does one read or write, and releases the object, using sync and its status to detect a write
 * that failed. A key counts as existing when its group holds any entry. CreateKey writes a marker
 * so that an empty new key exists, and the Set operations remove that marker once a real value is
 * stored. The root argument is ignored by every operation.
 */
#include "core/clsRegistry.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace vqx {

namespace {

// Marks a key that was created but holds no value yet. On Windows this is the key's own
// unnamed value, which every registry key has anyway.
const QString kKeyMarker = QStringLiteral(".");

struct OpenKey {
  std::unique_ptr<QSettings> settings;
  bool valid = false;
};

OpenKey open(const QString& keyPath) {
  // An optional leading "Software" is dropped. The next two names become the organisation and the
  // application, and the rest become a slash-joined group, so "Software\A\B\C\D" opens A/B with
  // group C/D.
  QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (!parts.isEmpty() &&
      parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0) {
    parts.pop_front();
  }
  OpenKey key;
  // An empty path, or one that is only "Software", gives an invalid key, which every operation
  // treats as absent or failed.
  if (parts.isEmpty()) return key;
  const QString organisation = parts.takeFirst();
  const QString application = parts.isEmpty() ? QString() : parts.takeFirst();
  key.settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             organisation, application);
  // Only the user's own settings count, not system-wide defaults of the same name.
  key.settings->setFallbacksEnabled(false);
  if (!parts.isEmpty()) key.settings->beginGroup(parts.join(QLatin1Char('/')));
  key.valid = key.settings->status() == QSettings::NoError;
  return key;
}

bool exists(const QSettings& s) {
  // allKeys includes the keys of child groups, so a key that holds only subkeys also exists.
  return !s.allKeys().isEmpty();
}

bool finish(QSettings& s) {
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace

bool clsRegistry::ExistKey(RegistryRoot, const QString& keyPath) const {
  const OpenKey key = open(keyPath);
  return key.valid && exists(*key.settings);
}

bool clsRegistry::CreateKey(RegistryRoot, const QString& keyPath) const {
  OpenKey key = open(keyPath);
  if (!key.valid) return false;
  // An existing key is left untouched and reported as created.
  if (exists(*key.settings)) return true;
  key.settings->setValue(kKeyMarker, QString());
  return finish(*key.settings);
}

QString clsRegistry::GetStringValue(RegistryRoot, const QString& keyPath, const QString& valueName,
                                    const QString& defaultText) const {
  const OpenKey key = open(keyPath);
  if (!key.valid || !key.settings->contains(valueName)) return defaultText;
  const QVariant v = key.settings->value(valueName);
  // A list value is joined with ", " so that none of its items is lost in the conversion to text.
  const QString text = v.typeId() == QMetaType::QStringList
                           ? v.toStringList().join(QStringLiteral(", "))
                           : v.toString();
  // The limit is measured in local 8-bit bytes, and a longer text reads as if it were not set.
  if (text.toLocal8Bit().size() > kMaxTextBytes) return defaultText;
  return text;
}

int32_t clsRegistry::GetLongValue(RegistryRoot, const QString& keyPath, const QString& valueName,
                                  int32_t defaultValue) const {
  const OpenKey key = open(keyPath);
  if (!key.valid || !key.settings->contains(valueName)) return defaultValue;
  bool ok = false;
  const qlonglong v = key.settings->value(valueName).toLongLong(&ok);
  // A value that is not a number, or one outside 32 bits, gives the default rather than a cut-down
  // number.
  if (!ok || v < INT32_MIN || v > INT32_MAX) return defaultValue;
  return static_cast<int32_t>(v);
}

bool clsRegistry::SetStringValue(RegistryRoot, const QString& keyPath, const QString& valueName,
                                 const QString& text) const {
  OpenKey key = open(keyPath);
  if (!key.valid || !exists(*key.settings)) return false;
  key.settings->setValue(valueName, text);
  // The marker is removed only after the real value is written, so the key never stops existing in
  // between.
  key.settings->remove(kKeyMarker);
  return finish(*key.settings);
}

bool clsRegistry::SetLongValue(RegistryRoot, const QString& keyPath, const QString& valueName,
                               int32_t value) const {
  OpenKey key = open(keyPath);
  if (!key.valid || !exists(*key.settings)) return false;
  key.settings->setValue(valueName, value);
  key.settings->remove(kKeyMarker);
  return finish(*key.settings);
}

bool clsRegistry::GetBoolValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                               bool defaultValue) const {
  // Booleans are stored as 1 or 0, and any nonzero stored value reads as true.
  return GetLongValue(root, keyPath, valueName, defaultValue ? 1 : 0) != 0;
}

bool clsRegistry::SetBoolValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                               bool value) const {
  return SetLongValue(root, keyPath, valueName, value ? 1 : 0);
}

bool clsRegistry::DeleteKey(RegistryRoot, const QString& keyPath) const {
  OpenKey key = open(keyPath);
  if (!key.valid || !exists(*key.settings)) return false;
  const QStringList keys = key.settings->allKeys();
  // Only a key whose single entry is the marker counts as empty. A key with values or subkeys is
  // refused.
  if (keys.size() != 1 || keys.front() != kKeyMarker) return false;
  key.settings->remove(kKeyMarker);
  return finish(*key.settings);
}

bool clsRegistry::DeleteKeyTree(RegistryRoot, const QString& keyPath) const {
  OpenKey key = open(keyPath);
  if (!key.valid || !exists(*key.settings)) return false;
  // Removing the empty key name clears every entry in the open group, subgroups included.
  key.settings->remove(QString());
  return finish(*key.settings);
}

}  // namespace vqx
