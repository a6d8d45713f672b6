# The makers' tool's sources but main(): the tool's library here, and the fuzz build's copy of it.
include_guard(GLOBAL)
set(QUORVEL_SITE_SOURCES "")
foreach(name build_site certificates check_site public_check publish publish_plan run_command_posix keygen plain_tree
             secret_key serve_site server_config sign_update site_definition package_facts site_contents site_names
             site_plan site_warnings version_tree)
  list(APPEND QUORVEL_SITE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
endforeach()
