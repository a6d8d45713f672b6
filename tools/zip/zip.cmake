# The ZIP writer shared by the makers' tool and the tests' fixtures: stored, deflate, bzip2, zstd.
include_guard(GLOBAL)
if(NOT WIN32)  # the Windows build has these three from cmake/windows_deps.cmake
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET GLOBAL libzstd)
endif()
add_library(quorvel_zip STATIC ${CMAKE_CURRENT_LIST_DIR}/zip_writer.cpp)
target_include_directories(quorvel_zip PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../../src ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(quorvel_zip PUBLIC ZLIB::ZLIB BZip2::BZip2 PkgConfig::ZSTD)
