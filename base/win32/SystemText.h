#pragma once
// Text that Windows gives in UTF-16, as the UTF-8 that the tools print and put in their JSON:
// a device's names from SetupAPI, the system's words for an error code.

#include <string>
#include <string_view>

namespace ortavo {

// Unpaired surrogates become U+FFFD, as WideCharToMultiByte turns them.
std::string Utf8Of(std::wstring_view text);

// The system's own message for a GetLastError code, in the user's language, without its line
// end and closing period ("Access is denied"); "system error N" for a code the system has no
// message for.
std::string SystemErrorWords(unsigned long code);

}  // namespace ortavo
