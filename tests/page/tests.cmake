# The page's three files in Debian's Chromium, driven by node's test runner and playwright-core
# (installed into node_modules by scripts/setup from the committed lock file). Without
# node_modules the import of playwright-core fails, and so does the run.
if(QUORVEL_BUILD_SHELL)
  find_program(QUORVEL_NODE node REQUIRED)
  add_test(NAME page COMMAND ${QUORVEL_NODE} --test page.test.mjs
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(page PROPERTIES LABELS page TIMEOUT 300 RUN_SERIAL TRUE)
endif()
