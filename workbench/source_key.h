// The installation's default source-key provider: the default key, and keys by name, read
// from the settings file (docs/settings.md).
#pragma once

#include "platform/cstring.h"

extern "C" {

/// Writes the installation's default source key (at most 20 bytes; the caller's 20-byte
/// buffer `pKey` is zero-filled beforehand) and returns 1; returns 0 and writes nothing
/// when there is no settings file, no such entry or an empty one. Setting
/// `[SourceKeys] Default`. The key is never printed or logged.
__attribute__((visibility("default"))) int GetDefaultSourceKey(char* pKey);

/// The same for the key named `pszName`: setting `[NamedSourceKeys] <name>`. A null or
/// empty name means the default key. A name without an entry has no key (0): a file is
/// never protected silently with another key than the one named.
__attribute__((visibility("default"))) int GetNamedSourceKey(const char* pszName, char* pKey);
}

namespace tarvel {

/// Path of the settings file: $TARVEL_CONFIG when set and not empty, else
/// $XDG_CONFIG_HOME/tarvel/tarvel.ini when that file exists (~/.config when XDG_CONFIG_HOME
/// is unset or empty), else /etc/tarvel/tarvel.ini. The file need not exist.
__attribute__((visibility("default"))) CString SettingsFilePath();

}  // namespace tarvel
