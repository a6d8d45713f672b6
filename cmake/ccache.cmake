# ccache for every compiler (the cross compiler and the fuzz build's clang too), so a later run on
# the same machine rebuilds only what changed. Paths are hashed relative to the source folder, so
# a fresh clone elsewhere (as CI makes) finds what an earlier build left. Included before project().
find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE)
  foreach(lang C CXX)
    if(NOT DEFINED CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER
          "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${QUORVEL_CCACHE_BASE};CCACHE_NOHASHDIR=1;${QUORVEL_CCACHE}")
    endif()
  endforeach()
endif()
