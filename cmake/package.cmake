# The Debian package, made by CPack from the install rules (scripts/package runs it).
set(QUORVEL_PACKAGE_CONTACT "Quorvel <launcher@quorvel.example>" CACHE STRING
    "Maintainer of the Debian package, as \"name <address>\"")

# A Debian package carries its copyright and changelog in its documentation folder.
string(TIMESTAMP QUORVEL_RELEASE_TIME "%a, %d %b %Y 00:00:00 +0000" UTC)
string(TIMESTAMP QUORVEL_RELEASE_YEAR "%Y" UTC)
set(package_doc_dir ${CMAKE_BINARY_DIR}/packaging/doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${package_doc_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${package_doc_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${package_doc_dir}/changelog.gz
  COMMAND gzip -9nkf ${package_doc_dir}/changelog
  DEPENDS ${package_doc_dir}/changelog
  VERBATIM)
add_custom_target(quorvel_package_docs ALL DEPENDS ${package_doc_dir}/changelog.gz)
install(FILES ${package_doc_dir}/copyright ${package_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUORVEL_PROGRAM})

# The package is made from what the build folder already holds: scripts/package builds the program,
# the icons and these files, so installing must not first build every target (tests, benchmarks).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEL_PROGRAM})
set(CPACK_PACKAGE_VERSION ${QUORVEL_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_CONTACT ${QUORVEL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher for modded Minecraft instances")
set(CPACK_PACKAGE_DESCRIPTION
    "Type the key of an instance to see its modpack, then press play: the\n"
    "launcher downloads and installs the modpack, keeps it up to date, starts\n"
    "the game and shows in Discord what you are playing.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section is for the games themselves, installed in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links name their packages through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page's background video plays through GStreamer plugins that WebKitGTK loads at run time;
# no linked library names them, so shlibdeps cannot see them (without them the video stays black).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")

include(CPack)
