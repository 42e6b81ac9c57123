/*
 * Builds the list texts of a patch by walking the field table in order and, for each field placed
 * in the requested part, appending its gap of spaces and then its text set to the field's width.
 * PatchRowText starts from the two-digit row number and PatchToneText starts from nothing.
 */
#include "core/PatchListText.h"

#include "core/PatchFields.h"

namespace vqx {

namespace {

// Pads the magnitude to at least two digits and then restores the sign: 7 gives "07", -3 gives
// "-03", 123 gives "123".
std::string twoDigits(int v) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// A number as the list shows it: two digits at least, a minus sign before a negative one.
std::string numberText(int shown) {
  // A negative number skips the padding, so -3 gives "-3" and not "-03".
  return shown >= 0 ? twoDigits(shown) : std::to_string(shown);
}

std::string fieldText(const PatchFieldInfo& f, const PatchRecord& patch) {
  std::string text;
  switch (f.kind) {
    case FieldKind::Name:
      text = patch.*(f.member.text);
      break;
    case FieldKind::Channel:
      text = ChannelText(f.get(patch));
      break;
    case FieldKind::Switch:
      text = f.isOn(patch) ? "on" : "off";
      break;
    case FieldKind::Number:
      text = numberText(f.shown(patch));
      break;
  }
  // A positive width both pads with spaces and cuts a longer text. A width of 0 or less leaves the
  // text as it is.
  if (f.list.width > 0) text.resize(f.list.width, ' ');
  return text;
}

std::string partText(std::string text, ListPlace::Part part, const PatchRecord& patch) {
  for (const PatchFieldInfo& f : kPatchFields) {
    if (f.list.part != part) continue;
    // The gap comes before every field, the first one included, so PatchToneText can begin with
    // spaces.
    text.append(f.list.gap, ' ');
    text += fieldText(f, patch);
  }
  return text;
}

}  // namespace

std::string PatchRowText(int number, const PatchRecord& patch) {
  return partText(twoDigits(number), ListPlace::RowText, patch);
}

std::string PatchToneText(const PatchRecord& patch) {
  return partText(std::string(), ListPlace::ToneText, patch);
}

}  // namespace vqx
