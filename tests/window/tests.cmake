# The built program in a private X display (Xvfb); only with the window built.
if(NOT QUORVEL_BUILD_SHELL)
  return()
endif()

add_test(NAME window
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_window.py
                 $<TARGET_FILE:quorvel-launcher> ${QUORVEL_CONTENT_HOST})
# Browser engines are heavy on two cores: the page and window tests run one at a time.
set_tests_properties(window PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE)

# A key typed into the page themes it: the loopback program against an HTTPS server the test runs on
# the program's fixed port, with a CA it makes where the program looks for it. Tests that take that
# port share the lock.
add_test(NAME window_instance_key
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_instance_key.py
                 $<TARGET_FILE:quorvel-launcher-loopback> ${CMAKE_BINARY_DIR}/loopback-ca)
set_tests_properties(window_instance_key PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE
                     RESOURCE_LOCK loopback_content_port)

# The launcher's own update: the loopback program is offered a newer version signed with the update
# key its build made; the prompt is answered "No" in one run and "Yes" in another.
add_test(NAME window_update_prompt
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_update_prompt.py
                 $<TARGET_FILE:quorvel-launcher-loopback> ${CMAKE_BINARY_DIR}/loopback-ca
                 ${CMAKE_BINARY_DIR}/loopback-update-key ${QUORVEL_APP_ID})
set_tests_properties(window_update_prompt PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE
                     RESOURCE_LOCK loopback_content_port)

# The first run: the demo as scripts/run starts it (only in a build with QUORVEL_BUILD_DEMO on). It
# serves on the demo's fixed port, so it holds that port's lock.
if(TARGET quorvel-launcher-demo)
  add_test(NAME window_demo
           COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_demo.py ${CMAKE_BINARY_DIR}/quorvel-demo)
  set_tests_properties(window_demo PROPERTIES LABELS window TIMEOUT 600 RUN_SERIAL TRUE
                       RESOURCE_LOCK demo_content_port)
endif()

# Closing the window while an archive downloads (the server stalls it) ends the program at once
# with status 0, and the next start is clean.
add_test(NAME window_close_during_download
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_close_during_download.py
                 $<TARGET_FILE:quorvel-launcher-loopback> ${CMAKE_BINARY_DIR}/loopback-ca)
set_tests_properties(window_close_during_download PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE
                     RESOURCE_LOCK loopback_content_port)
