# The Windows resources: the program's icon group, version block and manifest, and the manifest
# alone for the test programs, so they run under the same process settings (UTF-8 code page) as
# the program they test.
enable_language(RC)
include(ExternalProject)

set(resources_dir ${CMAKE_BINARY_DIR}/windows)
set(QUORVEL_ICO_FILE ${resources_dir}/quorvel-launcher.ico)
set(QUORVEL_MANIFEST_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/launcher.manifest)
# The sizes Explorer and the taskbar ask for at 100 %, 125 % and 150 %, and the large views.
set(QUORVEL_ICO_SIZES 16 20 24 32 40 48 64 128 256)

# The icon is drawn by the same code as the Linux window icon (Cairo, GdkPixbuf): a tool built for
# this machine with its own compiler, not cross-compiled.
set(host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(ico_maker ${host_tools_dir}/quorvel-ico-maker)
ExternalProject_Add(quorvel_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/packaging/windows/host
  BINARY_DIR ${host_tools_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_BUILD_TYPE=Release -DQUORVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ico_maker})

add_custom_command(
  OUTPUT ${QUORVEL_ICO_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resources_dir}
  COMMAND ${ico_maker} ${QUORVEL_ICO_FILE} ${QUORVEL_ICO_SIZES}
  DEPENDS quorvel_host_tools ${ico_maker}
  COMMENT "Drawing the program's .ico"
  VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/launcher.rc.in ${resources_dir}/launcher.rc @ONLY)
set_source_files_properties(${resources_dir}/launcher.rc PROPERTIES
  OBJECT_DEPENDS "${QUORVEL_ICO_FILE};${QUORVEL_MANIFEST_FILE}")
add_library(quorvel_windows_resources OBJECT ${resources_dir}/launcher.rc)
# What scripts/package --windows hands makensis: the version and the icon drawn above.
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/installer_settings.nsh.in ${resources_dir}/installer_settings.nsh @ONLY)

file(WRITE ${resources_dir}/manifest_only.rc.tmp "1 24 \"${QUORVEL_MANIFEST_FILE}\"\n")
configure_file(${resources_dir}/manifest_only.rc.tmp ${resources_dir}/manifest_only.rc COPYONLY)
set_source_files_properties(${resources_dir}/manifest_only.rc PROPERTIES OBJECT_DEPENDS ${QUORVEL_MANIFEST_FILE})
add_library(quorvel_windows_manifest OBJECT ${resources_dir}/manifest_only.rc)
