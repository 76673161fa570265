# Libraries of the program and their layers.
#
# Every folder under src/ (and platform/KVLibrary) is one library. A library
# states the libraries it uses and exports only its own headers, as
# "<folder>/<header>.h" (for example "profiles/KVProfileManager.h"): a
# library sees the headers of the libraries it links and no others.
#
# Layers: "core" libraries hold no widget of ours and may use only core
# libraries; "widget" libraries may use both; the "app" library (start-up
# helpers at the top of src/) may use all. The executable and the tests
# stand above them.

# Build-wide definitions every library of the program compiles with.
add_library(keyvane_options INTERFACE)
target_compile_definitions(keyvane_options INTERFACE
  KEYVANE_BRAND_KEY="${KEYVANE_BRAND_KEY}"
  KEYVANE_SOFTWARE_VERSION="${KEYVANE_SOFTWARE_VERSION}")

set(KEYVANE_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")
set_property(GLOBAL PROPERTY KEYVANE_LIBRARIES "")

# Makes the headers of source_dir visible to the users of target as
# "<prefix>/<name>.h", through links in a folder of the target's own.
function(keyvane_export_headers target source_dir prefix)
  set(root "${KEYVANE_INCLUDE_ROOT}/${target}")
  if(prefix)
    set(dest "${root}/${prefix}")
  else()
    set(dest "${root}")
  endif()
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${source_dir}" "${source_dir}/*.h")
  file(GLOB stale LIST_DIRECTORIES false "${dest}/*.h")
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(MAKE_DIRECTORY "${dest}")
  foreach(header IN LISTS headers)
    file(CREATE_LINK "${source_dir}/${header}" "${dest}/${header}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# The include prefix of a source folder: its path below src/ (or platform/).
function(keyvane_header_prefix dir out)
  if(dir MATCHES "^${PROJECT_SOURCE_DIR}/platform(/|$)")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/platform" "${dir}")
  else()
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/src" "${dir}")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# Adds a static library made of every source in the given folders (relative
# to the calling CMakeLists.txt).
# Usage: keyvane_add_library(name LAYER core|widget|app FOLDERS dir...
#                            [EXCLUDE files...] [USES libraries...] [QT modules...])
function(keyvane_add_library name)
  cmake_parse_arguments(ARG "" "LAYER" "FOLDERS;EXCLUDE;USES;QT" ${ARGN})
  if(NOT ARG_LAYER MATCHES "^(core|widget|app)$")
    message(FATAL_ERROR "${name}: LAYER must be core, widget or app")
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  add_library(${name} STATIC ${sources})
  foreach(dir IN LISTS ARG_FOLDERS)
    get_filename_component(abs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}" ABSOLUTE)
    keyvane_header_prefix("${abs}" prefix)
    keyvane_export_headers(${name} "${abs}" "${prefix}")
  endforeach()
  set(qt Core)
  list(APPEND qt ${ARG_QT})
  list(TRANSFORM qt PREPEND "Qt6::")
  target_link_libraries(${name} PUBLIC keyvane_options ${qt} ${ARG_USES})
  set_target_properties(${name} PROPERTIES KEYVANE_LAYER ${ARG_LAYER})
  set_property(GLOBAL APPEND PROPERTY KEYVANE_LIBRARIES ${name})
endfunction()

# Checks that no core library uses a widget or app library, and makes keyvane_all
# (the whole program, for the executable and the tests).
#
# The layer libraries only compile their folders (thin archives, so their
# objects are stored once). Their objects are linked once, into one shared
# library beside the executable (stage/bin/libkeyvane.so), which the
# executable, the tests, the benchmarks and the fuzz targets load through a
# run path relative to themselves. keyvane_all hands its users that library,
# the headers of every layer library and what the layer libraries use
# outside the program (Qt, KVLibrary, ...). Libraries given as arguments
# (the compiled-in resources) are linked into the shared library too.
function(keyvane_finish_libraries)
  get_property(libs GLOBAL PROPERTY KEYVANE_LIBRARIES)
  foreach(lib IN LISTS libs)
    get_target_property(layer ${lib} KEYVANE_LAYER)
    if(layer STREQUAL "core")
      get_target_property(uses ${lib} LINK_LIBRARIES)
      foreach(used IN LISTS uses)
        if(TARGET ${used})
          get_target_property(used_layer ${used} KEYVANE_LAYER)
          if(used_layer MATCHES "^(widget|app)$")
            message(FATAL_ERROR "core library ${lib} uses ${used_layer} library ${used}")
          endif()
        endif()
      endforeach()
    endif()
  endforeach()

  set(objects)
  set(outside)
  foreach(lib IN LISTS libs)
    list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
    get_target_property(uses ${lib} LINK_LIBRARIES)
    if(uses)
      foreach(used IN LISTS uses)
        if(NOT used IN_LIST libs AND NOT used IN_LIST ARGN)
          list(APPEND outside ${used})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES outside)

  set(stub "${CMAKE_BINARY_DIR}/keyvane_code.cpp")
  file(CONFIGURE OUTPUT "${stub}" CONTENT "// The program's code: the objects of the layer libraries.\n")
  add_library(keyvane_code SHARED "${stub}" ${objects})
  foreach(lib IN LISTS libs)
    target_include_directories(keyvane_code PUBLIC "$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  target_link_libraries(keyvane_code PUBLIC ${outside} PRIVATE ${ARGN})
  set_target_properties(keyvane_code PROPERTIES
    OUTPUT_NAME keyvane
    LIBRARY_OUTPUT_DIRECTORY "${KEYVANE_STAGE_DIR}/bin")
  target_link_libraries(keyvane_all INTERFACE keyvane_code)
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
  # A test function that hangs is named, with the stacks of all threads, by
  # Qt Test's own watchdog before CTest ends the whole program.
  math(EXPR function_timeout_ms "(${ARG_TIMEOUT} - 30) * 1000")
  # No session bus: without an address, a connection on a display would fork
  # a bus launcher, and a fork of a busy threaded test can hang for good.
  # Tests that want a bus start their own.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;KEYVANE_TEST=1;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-session-bus;QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
endfunction()
