#include "installer/launch_game.hpp"

#include "installer/install_location.hpp"
#include "platform/paths.hpp"
#include "presence/presence_updates.hpp"
#include "profile/set_button_text.hpp"
#include "runtime/console.hpp"

namespace quorvel::installer {

std::string exit_status_text(const platform::ProcessEnd& end) {
    std::string status;
    if (end.exit_code) {
        status = std::to_string(*end.exit_code);
    } else {
        status = "signal: " + std::to_string(end.signal);
        if (!end.signal_name.empty()) status += " (" + end.signal_name + ")";
        if (end.core_dumped) status += " (core dumped)";
    }
    return "ExitStatus(ExitStatus(" + status + "))";
}

Result<> launch_game(const std::string& instance_folder, InstallPath path) {
    const std::string executable = game_executable(instance_folder);
    const std::string argument = work_folder_argument(instance_folder);
    if (path != InstallPath::up_to_date) {
        console::out("Archivos ZIP extraídos en: " + instance_folder);
        console::out("Archivos ZIP extraídos en: " + argument);
    }

    // The game sees its work folder as the file system does; the lines above keep it as built.
    // The argument goes on as UTF-8: a path's narrow string is the Windows code page's.
    const std::u8string native_argument = platform::native_path(argument).u8string();
    auto game = platform::start_process(platform::native_path(executable),
                                        std::string(native_argument.begin(), native_argument.end()));
    if (!game) return std::unexpected(game.error());

    (void)presence::presence_playing();  // Discord being away must not keep anyone from playing
    switch (path) {
        case InstallPath::first_install:
            profile::set_button_text("Jugando");
            console::out("La aplicación se ha iniciado.");
            break;
        case InstallPath::update:
            console::out("La aplicación se ha iniciado.");
            profile::set_button_text("Jugando");
            break;
        case InstallPath::up_to_date:
            // The page has shown "Jugando" since the click.
            console::out("La aplicación se ha iniciado.");
            break;
    }

    auto end = platform::wait_for_process(*game);
    if (!end) return std::unexpected(end.error());
    (void)presence::presence_idle();
    console::out("La aplicación se ha cerrado con el código de salida: " + exit_status_text(*end));
    return {};
}

}  // namespace quorvel::installer
