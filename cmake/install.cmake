# What `cmake --install` puts where a Linux desktop looks: the program, its menu entry, its icon in
# the hicolor theme and its AppStream metainfo. Only the launcher itself is installed; the loopback
# program, the tests and the benchmarks stay in the build folder.
include(GNUInstallDirs)

set(QUORVEL_PROGRAM quorvel-launcher)
set(QUORVEL_PRODUCT_NAME "Quorvel Launcher")

# The application id names the desktop entry, the metainfo and the icon, and the window's program
# name, which is how a desktop ties a running window to its menu entry and icon; those file names
# only work for a reverse-domain name.
if(NOT QUORVEL_APP_ID MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "QUORVEL_APP_ID \"${QUORVEL_APP_ID}\" is not a reverse-domain name such as org.example.launcher")
endif()

# The release date the metainfo and the package changelog carry: the day of the build, or the
# day SOURCE_DATE_EPOCH names for a reproducible one.
string(TIMESTAMP QUORVEL_RELEASE_DATE "%Y-%m-%d" UTC)

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.desktop.in ${packaging_dir}/${QUORVEL_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.metainfo.xml.in
               ${packaging_dir}/${QUORVEL_APP_ID}.metainfo.xml @ONLY)

# The icon PNGs are the window icon's own drawing, scaled by a small program built from it.
add_executable(quorvel-icon-maker ${CMAKE_SOURCE_DIR}/packaging/icon_maker.cpp ${CMAKE_SOURCE_DIR}/src/shell/window_icon.cpp)
target_include_directories(quorvel-icon-maker PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel-icon-maker PRIVATE PkgConfig::GTK3)
set_target_properties(quorvel-icon-maker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${packaging_dir})

set(QUORVEL_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_dir ${packaging_dir}/icons)
set(icon_files)
foreach(size IN LISTS QUORVEL_ICON_SIZES)
  list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/${QUORVEL_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND quorvel-icon-maker ${icon_dir} ${QUORVEL_APP_ID} ${QUORVEL_ICON_SIZES}
  DEPENDS quorvel-icon-maker
  COMMENT "Drawing the application icon"
  VERBATIM)
add_custom_target(quorvel_icons ALL DEPENDS ${icon_files})

install(TARGETS quorvel-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${QUORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${QUORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS QUORVEL_ICON_SIZES)
  install(FILES ${icon_dir}/${size}x${size}/apps/${QUORVEL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
