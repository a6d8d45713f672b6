// Prints the page's side of the bridge for one web view ("webkit" or "webview2"), so that the
// bridge script test can run the very text the programs inject.
#include <iostream>
#include <string_view>

#include "shell/core/bridge_script.hpp"

int main(int argc, char** argv) {
    std::string_view which = argc > 1 ? argv[1] : "";
    if (which == "webkit")
        std::cout << quorvel::shell::webkit_bridge_script();
    else if (which == "webview2")
        std::cout << quorvel::shell::webview2_bridge_script();
    else {
        std::cerr << "usage: print_bridge_script webkit|webview2\n";
        return 2;
    }
    return 0;
}
