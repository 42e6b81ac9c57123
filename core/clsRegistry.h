#pragma once

#include <QString>

#include <cstdint>

namespace vqx {

enum class RegistryRoot { CurrentUser };

// The per-user settings store, addressed the classic way by a hive and a key path such as
// "Software\Corvane Amplification\VQX-Editor". The first two names after "Software" are the
// organisation and the application of the platform's settings (the registry on Windows, a
// plist on macOS, a per-user file elsewhere); deeper names are groups within them. Every
// operation opens the store, does its work and closes it again.
class clsRegistry {
 public:
  // Longer texts are not read.
  static constexpr int kMaxTextBytes = 16300;

  bool ExistKey(RegistryRoot root, const QString& keyPath) const;
  bool CreateKey(RegistryRoot root, const QString& keyPath) const;
  QString GetStringValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                         const QString& defaultText) const;
  int32_t GetLongValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                       int32_t defaultValue) const;
  // Neither of the two Set operations creates a missing key.
  bool SetStringValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                      const QString& text) const;
  bool SetLongValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                    int32_t value) const;
  bool GetBoolValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                    bool defaultValue) const;
  bool SetBoolValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                    bool value) const;
  // Deletes a key that holds no values and no subkeys.
  bool DeleteKey(RegistryRoot root, const QString& keyPath) const;
  // Deletes a key with everything below it.
  bool DeleteKeyTree(RegistryRoot root, const QString& keyPath) const;
};

}  // namespace vqx
