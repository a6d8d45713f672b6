# The HTTP client's tests talk to the peer of peer/routes.hpp. On POSIX the test program serves it
# itself. A Windows test program, under wine, has no TLS server of its own (no OpenSSL there), so
# the peer runs on the build machine as a program of its own, built natively, and with-https-peer
# starts it beside every run of the test program, discovery included.
# quorvel_test calls this once test_http exists, before its tests are listed.
function(quorvel_http_test_setup target)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_include_directories(${target} PRIVATE ${here})
  if(NOT WIN32)
    target_sources(${target} PRIVATE ${here}/posix/local_peer.cpp ${here}/peer/routes.cpp)
    return()
  endif()

  target_sources(${target} PRIVATE ${here}/win32/host_peer.cpp)
  quorvel_with_host_https_peer(${target})
endfunction()

# Runs a Windows test program beside the peer on the host (with-https-peer), discovery included:
# the client tests use its two fixed servers, the other tests the servers they make through its
# control port (support/https_server_remote.cpp).
function(quorvel_with_host_https_peer target)
  set(here ${PROJECT_SOURCE_DIR}/tests/http)
  if(NOT TARGET quorvel_https_peer)
    include(ExternalProject)
    # A plain native configure: the cross toolchain file is not handed on.
    ExternalProject_Add(quorvel_https_peer
      SOURCE_DIR ${here}/peer
      BINARY_DIR ${CMAKE_BINARY_DIR}/https-peer
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/https-peer/quorvel_https_peer)
  endif()
  add_dependencies(${target} quorvel_https_peer)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
               ${here}/peer/with-https-peer ${CMAKE_BINARY_DIR}/https-peer/quorvel_https_peer
               ${CMAKE_BINARY_DIR}/https-peer/certificates
               ${CMAKE_CROSSCOMPILING_EMULATOR})
endfunction()
