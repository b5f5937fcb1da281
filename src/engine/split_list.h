// Cuts a list-valued effect parameter (several file names) into its items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A comma or a tab ends an item; spaces before an item are skipped, spaces inside or after it stay;
// empty items are dropped. "a.jpg, b.jpg" gives "a.jpg" and "b.jpg".
std::vector<std::string> SplitList(std::string_view text);
