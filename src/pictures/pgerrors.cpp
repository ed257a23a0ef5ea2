/*
 * Holds the message texts in the order of TPGMsg and fills in their %S1..%S3 placeholders. The
 * static_assert ties the table's length to the enum's last entry, so a new message needs its enum
 * entry and its text at the same position.
 */
#include "pgerrors.h"

namespace {

const char* const kTexts[] = {
    "black and white",
    "2 colors",
    "16 shades of gray",
    "16 system colors",
    "16 colors",
    "256 shades of gray",
    "256 colors",
    "16.7 million colors",
    "%S1 failed",
    "%S1 invalid",
    "%S1 is empty",
    "%S1 out of range",
    "Invalid value for %S1",
    "Invalid size of %S1",
    "Not a %S1 file",
    "Negative width",
    "Negative height",
    "X, Y index out of range",
    "No palette",
    "Invalid palette index",
    "Index out of bounds",
    "Not a proper GIF file",
    "Unknown file format",
    "Unknown file extension \"%S1\"",
    "Cannot apply this filter to a source that is identical to the target",
    "Saturation=0 and Hue defined",
    "The graphic cannot be saved to a %S1 file with the current color resolution (%S2).\r\r"
    "The graphic will be saved with a different color resolution (%S3).",
    "The graphic cannot be saved with to a %S1 file with the current color resolution (%S2)",
    "Unexpected end of file",
    "Unknown subformat",
    "Not supported subformat",
    "Width = 0 or Height = 0",
    "Invalid color resolution",
    "Unsupported Compression",
    "Invalid count of bytes in row %S1",
    "Operation aborted on user request",
    "Warning",
    "Picture too large (%S1)",
};

// A text added or removed without a matching enum change fails this check at compile time.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == static_cast<int>(TPGMsg::PictureTooLarge) + 1,
              "one text per message");

}  // namespace

// The enum value is used directly as the table index.
const char* PGMessageText(TPGMsg id) { return kTexts[static_cast<int>(id)]; }

std::string PGMessage(TPGMsg id, const std::string& s1, const std::string& s2,
                      const std::string& s3) {
  // One pass, so an argument that itself contains "%S2" is never expanded again.
  const std::string* args[] = {&s1, &s2, &s3};
  const std::string text = PGMessageText(id);
  std::string out;
  out.reserve(text.size() + s1.size() + s2.size() + s3.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only %S1, %S2 and %S3 are replaced; a "%" followed by anything else, or too near the end to
    // hold a placeholder, is copied as it stands. With s1 "width", "Invalid size of %S1" becomes
    // "Invalid size of width".
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == 'S' && text[i + 2] >= '1' &&
        text[i + 2] <= '3') {
      out += *args[text[i + 2] - '1'];
      // Together with the loop's own increment this steps past the whole three-character
      // placeholder.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}
