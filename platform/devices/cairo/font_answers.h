// fontconfig's answers for the faces a device asks for, kept between runs.
//
// Loading fontconfig's configuration (some forty XML files on a usual system) is most of what
// a short listing costs beyond the program's own start: 3-5 ms of a 15 ms run. The answer to
// "which file is family F at weight W and slant S" depends only on that configuration, the
// installed fonts, the locale and the program, so the answers a run got are written to a file
// in the user's cache folder, with the state of everything they depend on:
//   - fontconfig's version and the program's name (configurations may match on it);
//   - the environment that locates the configuration and the fonts, and the locale
//     (FONTCONFIG_FILE, FONTCONFIG_PATH, FONTCONFIG_SYSROOT, FC_LANG, LC_ALL, LC_CTYPE,
//     LANG, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME);
//   - every configuration file fontconfig read, the configuration folders, every font folder
//     (with the folders of the fonts it found) and the user's own configuration and font
//     places, read or not (~/.config/fontconfig/..., ~/.fonts.conf, ~/.fonts and their XDG
//     forms, /etc/fonts/local.conf), each by device, inode, size and modification and change
//     times, or as missing.
// A later run takes an answer from the file only when all of that is as recorded (one stat
// per path, about 0.1 ms): this is the test fontconfig itself makes to decide whether its
// configuration is up to date (FcConfigUptoDate), and the one its font caches rely on. Else,
// and for any family not in the file, fontconfig is loaded and asked, and the file is
// rewritten. An answer whose file no longer opens is dropped and asked again. Answers are not
// written when one of the paths changed while fontconfig read them, or since (its change
// time from 50 ms before the load on): they may be the configuration's before the change.
//
// The file is $XDG_CACHE_HOME/tarvel/font-answers (~/.cache/tarvel/font-answers without
// XDG_CACHE_HOME); folders made for it are private (0700), the file 0600. It is used only
// when it is a regular file of the user's own that no one else may write; a file that does
// not read as written here is ignored and replaced. Nothing fails for want of the cache: it
// is not written when it cannot be, and TARVEL_NO_FONT_CACHE (set, not empty) turns it off.
//
// Only these answers are kept. Fallback faces (their character sets) and cairo's own font
// use still load fontconfig, when they are needed (LoadFontConfig).
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace tarvel::dev::cairo_impl {

/// Loads fontconfig's configuration and fonts once per process (a no-op afterwards).
void LoadFontConfig();

/// fontconfig's best scalable match for `family` at `weight` (fontconfig's scale) and
/// `slant`, or null, loading fontconfig first; the caller destroys it.
FcPattern* MatchFamily(const std::string& family, int weight, int slant);

/// Whether `match` is of `family` rather than fontconfig's substitute for it: a face may
/// carry several family names (compared without case, as fontconfig does). `*first` gets
/// the first.
bool OfFamily(FcPattern* match, const std::string& family, std::string* first = nullptr);

/// What fontconfig matched for a family, weight and slant.
struct FontAnswer {
  std::string path;  // empty: nothing matched
  int index = 0;
  int weight = 0;  // of the face found, fontconfig's scale
  bool embolden = false;
  bool familyAsked = false;  // the face is of the family asked for, not a substitute
  std::string foundFamily;   // the face's first family name
};

/// fontconfig's best scalable match for `family` at `weight` (fontconfig's scale) and
/// `slant`: from the cache file when it is up to date (the top of this file), else from
/// fontconfig. False when fontconfig could not be asked. `*fromCache` tells where the
/// answer came from.
bool FindFontAnswer(const std::string& family, int weight, int slant, FontAnswer* answer,
                    bool* fromCache);

/// The cached answers are not to be trusted (a file they name did not open): later calls
/// ask fontconfig, and the file is rewritten.
void DropCachedFontAnswers();

/// Writes the cache file when fontconfig gave answers it did not hold.
void SaveFontAnswers();

}  // namespace tarvel::dev::cairo_impl
