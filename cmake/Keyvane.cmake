# Include folders of every program library, shared by all of them.
add_library(keyvane_headers INTERFACE)
target_compile_definitions(keyvane_headers INTERFACE
  KEYVANE_BRAND_KEY="${KEYVANE_BRAND_KEY}"
  KEYVANE_SOFTWARE_VERSION="${KEYVANE_SOFTWARE_VERSION}")
set_property(GLOBAL PROPERTY KEYVANE_LIBRARIES "")

# Adds a static library from explicit sources.
function(keyvane_add_library_sources name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC keyvane_headers KVLibrary
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Sql Qt6::Concurrent)
  set_property(GLOBAL APPEND PROPERTY KEYVANE_LIBRARIES ${name})
endfunction()

# Adds a static library made of every source under the given folders
# (relative to the calling CMakeLists.txt), which become include folders.
# Usage: keyvane_add_library(name FOLDERS dir... [LINK libs...])
function(keyvane_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
    target_include_directories(keyvane_headers INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endforeach()
  keyvane_add_library_sources(${name} ${sources})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# The program's static libraries call each other in every direction, so they
# are linked as one group that the linker rescans.
function(keyvane_finish_libraries)
  get_property(libs GLOBAL PROPERTY KEYVANE_LIBRARIES)
  list(JOIN libs "," joined)
  target_link_libraries(keyvane_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" keyvane_resources)
endfunction()

# Adds one Qt Test executable registered with CTest.
# Usage: keyvane_add_test(name SOURCES files... [XVFB] [TIMEOUT s] [LINK libs...])
function(keyvane_add_test name)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${KEYVANE_STAGE_DIR}/tests")
  target_link_libraries(${name} PRIVATE keyvane_testsupport keyvane_all Qt6::Test ${ARG_LINK})
  set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" $<TARGET_FILE:${name}>)
    set(platform "xcb")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(platform "offscreen")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;KEYVANE_TEST=1")
endfunction()
