/*
 * Asks fontconfig for the best Japanese sans-serif match and accepts it only if it has a file and
 * a few sample glyphs. find_japanese_font() wraps query_font() so that the patterns are destroyed
 * before fontconfig is shut down. `error` is written on failure without a null check, so callers
 * must pass a valid string.
 */
#include "platform/drivers/sdl/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace poromina::drivers {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// Hiragana, katakana and a kanji: a font that lacks them draws empty boxes.
bool has_japanese_glyphs(FcPattern* font) {
  FcCharSet* chars = nullptr;
  // The character set still belongs to the pattern, so it is not destroyed here.
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || chars == nullptr) return false;
  for (FcChar32 c : {0x3042u, 0x30B4u, 0x795Eu}) {
    if (FcCharSetHasChar(chars, c) == FcFalse) return false;
  }
  return true;
}

}  // namespace

namespace {

std::optional<FontFile> query_font(std::string* error) {
  const char* const kInstall = "install fonts-noto-cjk or fonts-ipafont-gothic";
  if (FcInit() == FcFalse) {
    *error = std::string("fontconfig could not start; ") + kInstall;
    return std::nullopt;
  }
  Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja")));
  if (!wanted) {
    *error = "fontconfig could not read the font query";
    return std::nullopt;
  }
  // Both substitutions fill in the query and have to come before the match.
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
  FcChar8* file = nullptr;
  // fontconfig returns its closest font even when that one does not support the language, hence
  // the check of real glyphs.
  if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr ||
      !has_japanese_glyphs(found.get())) {
    *error = std::string("no font with Japanese glyphs is installed; ") + kInstall;
    return std::nullopt;
  }
  int index = 0;
  // The index stays 0 if the pattern has none.
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);
  // The path is copied into the string here, before `found` is destroyed along with the memory
  // `file` points into.
  return FontFile{reinterpret_cast<const char*>(file), index};
}

}  // namespace

std::optional<FontFile> find_japanese_font(std::string* error) {
  std::optional<FontFile> font = query_font(error);
  // Nothing else here uses fontconfig: its caches go once the file is known.
  FcFini();
  return font;
}

}  // namespace poromina::drivers
