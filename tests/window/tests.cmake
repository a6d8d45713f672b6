# The built program in a private X display (Xvfb); only with the window built.
if(NOT QUORVEL_BUILD_SHELL)
  return()
endif()

add_test(NAME window
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_window.py
                 $<TARGET_FILE:quorvel-launcher> ${QUORVEL_CONTENT_HOST})
set_tests_properties(window PROPERTIES LABELS window TIMEOUT 300)
