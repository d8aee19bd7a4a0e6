#pragma once

#include <string>
#include <string_view>

// Text from a results file, which may come from anyone, made safe to print on
// a terminal: control characters (C0 with tab and line breaks, DEL, C1), the
// marks that turn the direction of text and bytes that are not UTF-8 are
// written as escapes ("\x1b", "\u202e"), so no text can move the cursor, set
// a title, reach the clipboard or forge a line. Valid UTF-8 stays as it is.
std::string printableText(std::string_view text);
