// Cuts a list-valued effect parameter (several file names) into its items.
#include "engine/split_list.h"

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        if (c == ',' || c == '\t') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else if (c != ' ' || !item.empty()) {
            item += c;
        }
    }
    if (!item.empty()) items.push_back(item);
    return items;
}
