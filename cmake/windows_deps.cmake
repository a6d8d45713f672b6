# The libraries of the Windows build. libarchive, libsodium, bzip2 and zstd are built by
# scripts/windows-deps from Debian's source packages into a cached prefix (a second configure only
# reads its path); zlib is Debian's libz-mingw-w64-dev; nlohmann-json and GoogleTest are the
# machine's own packages, header-only and built from source here. All are linked statically.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# -DQUORVEL_WINDOWS_DEPS_PREFIX=<folder> uses a prefix of one's own, as it is.
if(NOT QUORVEL_WINDOWS_DEPS_PREFIX)
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-deps
    OUTPUT_VARIABLE QUORVEL_WINDOWS_DEPS_PREFIX
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE deps_status)
  if(NOT deps_status EQUAL 0 OR NOT IS_DIRECTORY "${QUORVEL_WINDOWS_DEPS_PREFIX}")
    message(FATAL_ERROR "scripts/windows-deps failed (${deps_status}); its messages are above")
  endif()
endif()
message(STATUS "Windows libraries: ${QUORVEL_WINDOWS_DEPS_PREFIX}")

# One imported target per library, from the prefix's files; `definitions` are what a static
# build asks of its users (without them the headers declare DLL imports).
function(quorvel_windows_library target library)
  cmake_parse_arguments(arg "" "" "DEFINITIONS;LINK" ${ARGN})
  if(NOT EXISTS ${library})
    message(FATAL_ERROR "${library} is missing; remove its prefix and configure again")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${library})
  target_include_directories(${target} SYSTEM INTERFACE ${QUORVEL_WINDOWS_DEPS_PREFIX}/include)
  target_compile_definitions(${target} INTERFACE ${arg_DEFINITIONS})
  target_link_libraries(${target} INTERFACE ${arg_LINK})
endfunction()

# The targets bear the names the Linux build's find modules and pkg-config give, so every link
# line in the tree is the same for both systems.
set(mingw_root /usr/x86_64-w64-mingw32)
set(deps_lib ${QUORVEL_WINDOWS_DEPS_PREFIX}/lib)
quorvel_windows_library(ZLIB::ZLIB ${mingw_root}/lib/libz.a)
quorvel_windows_library(BZip2::BZip2 ${deps_lib}/libbz2.a)
quorvel_windows_library(PkgConfig::ZSTD ${deps_lib}/libzstd.a)
quorvel_windows_library(PkgConfig::LIBARCHIVE ${deps_lib}/libarchive.a
  DEFINITIONS LIBARCHIVE_STATIC LINK PkgConfig::ZSTD BZip2::BZip2 ZLIB::ZLIB)
quorvel_windows_library(PkgConfig::SODIUM ${deps_lib}/libsodium.a DEFINITIONS SODIUM_STATIC)
quorvel_windows_library(quorvel_brotli_common ${deps_lib}/libbrotlicommon.a)
quorvel_windows_library(PkgConfig::BROTLIDEC ${deps_lib}/libbrotlidec.a LINK quorvel_brotli_common)

# nlohmann-json is header-only; only its headers are copied, since the machine's /usr/include on
# the include path would put Linux's C headers before mingw's.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(COPY /usr/include/nlohmann DESTINATION ${host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})

# GoogleTest from Debian's source package (googletest), built with the cross compiler.
if(QUORVEL_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gtest_main, GTest::gmock as the installed package does.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
