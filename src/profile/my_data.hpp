#pragma once
#include <string>

namespace quorvel::profile {

/// How the launcher looks for one instance.
struct Launcher {
    std::string color;       // accent colour, any CSS colour value
    std::string instance;    // folder name under the install root
    std::string presence;    // game name shown in Discord while it runs
    std::string background;  // address of the background video
    bool operator==(const Launcher&) const = default;
};

/// Where the modpack comes from and how Discord shows it.
struct Modpack {
    std::string version;
    std::string web;  // base address of the archives
    std::string large_image;
    std::string small_image;
    bool operator==(const Modpack&) const = default;
};

/// The play button: usable and reading "Jugar" (`mode` true), or disabled showing `text`.
struct Button {
    bool mode = true;
    std::string text;
    bool operator==(const Button&) const = default;
};

/// One instance's profile document.
struct MyData {
    Launcher launcher;
    Modpack modpack;
    Button button;
    bool operator==(const MyData&) const = default;
};

}  // namespace quorvel::profile
