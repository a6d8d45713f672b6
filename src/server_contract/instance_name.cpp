#include "server_contract/instance_name.hpp"

#include <algorithm>
#include <string>

#include "server_contract/containment_rule.hpp"
#include "server_contract/relative_names.hpp"

namespace quorvel::server_contract {
namespace {

// A name that stands for the folder it is in: empty, ".", or (as Windows drops dots and blanks from
// the end of a name) nothing but dots and blanks. ".." is the containment rule's.
bool names_same_folder(std::string_view name) { return name.find_first_not_of(". ") == std::string_view::npos; }

// True when no name along `relative` leads below the folder it is joined to.
bool names_the_folder_itself(std::string_view relative) {
    return std::ranges::all_of(names_along(relative), names_same_folder);
}

}  // namespace

Result<> check_instance_name(std::string_view instance) {
    if (instance.find('\0') != std::string_view::npos)
        return fail("El nombre de la instancia contiene un carácter nulo y no es una carpeta válida.");
    if (leaves_folder(instance))
        return fail("El nombre de la instancia no es una carpeta válida dentro de la carpeta del launcher: " +
                    std::string(instance));
    // The root holds every instance: as one instance's folder, its clean-up list and archive
    // would reach all the others.
    if (names_the_folder_itself(instance))
        return fail(
            "El nombre de la instancia no nombra una carpeta propia, sino la carpeta del launcher que "
            "comparten todas las instancias: \"" +
            std::string(instance) + "\"");
    return {};
}

}  // namespace quorvel::server_contract
