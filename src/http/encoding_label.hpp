#pragma once
#include <string_view>

namespace quorvel::http {

/// The name of the encoding a charset label stands for ("windows-1251" for "CP1251", "Shift_JIS"
/// for "sjis"), the label matched without regard to ASCII case and surrounding white space, as
/// the Web's encoding label table has it; empty for a label that table does not know.
std::string_view encoding_for_label(std::string_view label);

}  // namespace quorvel::http
